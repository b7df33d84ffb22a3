#include "patients/ui/patientviews.h"

#include "patients/patientlists.h"

#include "lists/ui/listviews.h"
#include "patients/ui/personlistframes.h"
#include "session/viewtypes.h"

void RegisterPatientViews(TMainForm &main)
{
    RegisterPatientLists();
    RegisterListView<TGridPatientFrame>(main, vtPatients, etPatient);
    RegisterListView<TGridContactFrame>(main, vtContacts, etContact);
    RegisterListView<TGridStaffFrame>(main, vtStaff, etStaff);
}
