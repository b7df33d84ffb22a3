#include "base/appinfo.h"
#include "base/exceptions.h"
#include "billing/ui/billingviews.h"
#include "clinical/ui/clinicalviews.h"
#include "data/dmdb.h"
#include "diary/ui/diaryviews.h"
#include "maintenance/sampledatabase.h"
#include "lists/ui/richtextprint.h"
#include "maintenance/ui/maintenancewindows.h"
#include "patients/ui/patientviews.h"
#include "platform/paths.h"
#include "platform/singleinstance.h"
#include "platform/timezone.h"
#include "session/ui/logonsession.h"
#include "session/ui/sessionwindows.h"
#include "shell/ui/application.h"
#include "shell/ui/dmglobals.h"
#include "shell/ui/globals.h"
#include "shell/ui/guarded.h"
#include "shell/ui/mainform.h"
#include "shell/ui/messages.h"

#include <QFileInfo>

#include <memory>

namespace {

// The one file argument, made absolute: the running copy may work in another folder.
QString fileArgument(const QStringList &arguments)
{
    const QString arg = arguments.value(1);
    return arg.isEmpty() ? arg : QFileInfo(arg).absoluteFilePath();
}

} // namespace

int main(int argc, char **argv)
{
    pinSystemTimeZone();
    // Errors that escape an event handler reach the controller instead of ending the program.
    TApplication app(argc, argv);
    TApplication::SetProgramIdentity();
    const QString file = fileArgument(QCoreApplication::arguments());

    // One copy per user: a later copy passes its file on and ends without a window.
    setPaths(Paths::fromEnvironment(AppInfo::programTitle()));
    TSingleInstance instance(TSingleInstance::defaultKey(AppInfo::programTitle()));
    if (!instance.claim()) {
        instance.handOver(file);
        return 0;
    }

    int result = 1;
    try {
        // Created in this order, freed in the reverse one.
        auto dmDB = std::make_unique<TdmDB>();
        Globals::dmDB = dmDB.get();
        auto dmGlobals = std::make_unique<TdmGlobals>();
        dmDB->setIDCounter(dmGlobals->idCounterStart());
        auto mainForm = std::make_unique<TMainForm>(file);
        RegisterSessionWindows(*mainForm);
        RegisterMaintenanceWindows(*Globals::Controller);
        RegisterPatientViews(*mainForm);
        RegisterClinicalViews(*mainForm);
        RegisterDiaryViews(*mainForm);
        RegisterBillingViews(*mainForm);
        InstallRichTextPrinting();
        auto logonSession = std::make_unique<TLogonSession>(*dmDB, *mainForm, *Globals::Controller);
        QObject::connect(&instance, &TSingleInstance::fileHandedOver, mainForm.get(), &TMainForm::openFile);
        QObject::connect(&instance, &TSingleInstance::activationRequested, mainForm.get(), &TMainForm::bringToFront);
        mainForm->show();
        // On a new computer the list names the sample database: it is made now, with its progress shown.
        RunGuarded([] { MakeSampleDatabaseIfMissing(Globals::Work); });

        result = TApplication::exec();

        logonSession.reset();
        mainForm.reset();
        dmGlobals.reset();
        Globals::dmDB = nullptr;
        dmDB.reset();
    } catch (const EAmbrovexError &e) {
        ShowError(e.message(), AppInfo::programTitle());
    } catch (const std::exception &e) {
        ShowError(QString::fromLocal8Bit(e.what()), AppInfo::programTitle());
    }
    return result;
}
