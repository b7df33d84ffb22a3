#include <gtest/gtest.h>

#include "base/appinfo.h"
#include "billing/billinglists.h"
#include "clinical/caselists.h"
#include "patients/patientlists.h"
#include "platform/paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Every test program runs offscreen with its own data, temp and config folders, so
// tests never touch a real user's files and can run side by side.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir root;
    qputenv("AMBROVEX_DATA_DIR", (root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("AMBROVEX_TEMP_DIR", (root.path() + QStringLiteral("/temp")).toUtf8());
    qputenv("AMBROVEX_CONFIG_DIR", (root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root.path() + QStringLiteral("/runtime")).toUtf8());
    QDir().mkpath(root.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(root.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QApplication app(argc, argv);
    setPaths(Paths::fromEnvironment(AppInfo::programTitle()));
    paths().prepare();
    // The lists every subsystem describes, as the program registers them at start.
    RegisterPatientLists();
    RegisterCaseLists();
    RegisterBillingLists();

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
