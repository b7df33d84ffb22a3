/*
 * Makes or remakes this computer's sample database in the folder TDatabaseList gives for it, and
 * fills it through FillSampleDatabase with default options. Making is skipped when no list entry
 * is the sample, or when the folder is a link or already holds something. Resetting is refused
 * while the sample is in use.
 */
#include "maintenance/sampledatabase.h"

#include "base/exceptions.h"
#include "base/work.h"
#include "maintenance/backup.h"
#include "maintenance/newdatabase.h"
#include "maintenance/sampledata.h"
#include "session/databaselist.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

void fillSample(TdmDB &db)
{
    // Default options: seed 1, 500 patients, about three in five free slots booked, and the anchor
    // date is today.
    FillSampleDatabase(db, SampleOptions());
}

} // namespace

bool MakeSampleDatabaseIfMissing(TWork *work)
{
    TDatabaseList list;
    list.Load();
    const auto &entries = list.entries();
    if (std::none_of(entries.cbegin(), entries.cend(), [](const DatabaseEntry &e) { return TDatabaseList::IsSample(e); }))
        return false;
    const QString folder = TDatabaseList::sampleLocation();
    const QFileInfo info(folder);
    // A link is never followed. A folder counts as taken if it holds any entry, hidden and system
    // files included. A folder that does not exist yet goes ahead to creation.
    if (info.isSymLink()
        || (info.exists()
            && (!info.isDir() || !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))))
        return false;
    TWorkScope progress(work, QStringLiteral("Creating the sample database"), 0, true);
    CreateLocalDatabase(folder, TDatabaseList::sampleName(), fillSample, work);
    return true;
}

void ResetSampleDatabase(TWork *work)
{
    const QString target = TDatabaseList::sampleLocation();
    const QFileInfo current(target);
    if (!current.isSymLink() && LocalDatabaseInUse(target))
        throw EFriendlyException(QStringLiteral("The sample database is in use. Please make sure everyone is logged "
                                                "off from it before resetting it.|Reset Sample Database"));
    TWorkScope progress(work, QStringLiteral("Resetting sample database"), 0, true);
    ReplaceLocalDatabase(target, TDatabaseList::sampleName(), fillSample, work);
}
