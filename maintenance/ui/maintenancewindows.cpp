/*
 * Installs the newDatabase tool. It opens TNewDatabaseForm under dataDir, whose OK creates the
 * database, then reports the name and folder, or returns false on Cancel.
 */
#include "maintenance/ui/maintenancewindows.h"

#include "maintenance/ui/newdatabaseform.h"
#include "platform/paths.h"
#include "shell/ui/controller.h"

void RegisterMaintenanceWindows(TController &controller)
{
    controller.tools().newDatabase = [](QWidget *owner, QString &name, QString &folder) {
        TNewDatabaseForm form(paths().dataDir, owner);
        if (form.exec() != QDialog::Accepted)
            return false;
        name = form.databaseName();
        folder = form.folder();
        return true;
    };
}
