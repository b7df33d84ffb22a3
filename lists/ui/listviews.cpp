/*
 * Registers each list frame type with the main window under its view type, paired with the editor
 * type its rows open in; the editor check runs each time a frame is built.
 */
#include "lists/ui/listviews.h"

#include "lists/ui/gridframes.h"
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/mainform.h"
#include "session/viewtypes.h"

#include <QPointer>

namespace {

template <typename Frame>
void registerList(TMainForm &main, int viewType, int editorType)
{
    // The guard turns null if the main window is destroyed, so a frame built after that gets no
    // open-record callback.
    QPointer<TMainForm> window(&main);
    main.registerView(viewType, [window, editorType]() -> TBaseFrame * {
        auto *frame = new Frame;
        // Only a frame built after the editor is available gets the callback; frames built earlier
        // keep none.
        if (window && window->editorAvailable(editorType))
            frame->setOpenRecord([editorType](qint64 id) {
                // The controller is looked up when a row is opened, not when the frame is built.
                if (Globals::Controller)
                    Globals::Controller->ShowEditor(editorType, nullptr, {}, false, id);
            });
        return frame;
    });
}

} // namespace

void RegisterListViews(TMainForm &main)
{
    registerList<TGridPatientFrame>(main, vtPatients, etPatient);
    registerList<TGridContactFrame>(main, vtContacts, etContact);
    registerList<TGridStaffFrame>(main, vtStaff, etStaff);
    registerList<TGridCaseFrame>(main, vtCases, etSession);
    registerList<TGridInvoiceFrame>(main, vtInvoices, etInvoice);
    registerList<TGridPaymentFrame>(main, vtPayments, etPayment);
    registerList<TGridRefundFrame>(main, vtRefunds, etRefund);
    registerList<TGridItemFrame>(main, vtItems, etItem);
    registerList<TGridPOFrame>(main, vtPurchaseOrders, etPurchaseOrder);
}
