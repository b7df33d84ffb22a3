/*
 * Registers the patient lists, makes the multi-person selector the person picker, and adds grid
 * views for patients, contacts and staff to the main window.
 */
#include "patients/ui/patientviews.h"

#include "patients/patientlists.h"

#include "lists/ui/listviews.h"
#include "lists/ui/personpicker.h"
#include "patients/ui/multiperselectorform.h"
#include "patients/ui/personlistframes.h"
#include "session/viewtypes.h"

void RegisterPatientViews(TMainForm &main)
{
    RegisterPatientLists();
    // The search panel's person lines choose people with the multi-person selector.
    SetPersonPicker([](QWidget *parent, QString &ids) {
        // The picker edits ids in place: the selector starts from them, and a cancelled dialog
        // returns false and leaves them unchanged.
        TMultiPerSelectorForm selector(parent);
        selector.SetIDs(ids);
        if (selector.exec() != QDialog::Accepted)
            return false;
        ids = selector.GetIDs();
        return true;
    });
    RegisterListView<TGridPatientFrame>(main, vtPatients, etPatient);
    RegisterListView<TGridContactFrame>(main, vtContacts, etContact);
    RegisterListView<TGridStaffFrame>(main, vtStaff, etStaff);
}
