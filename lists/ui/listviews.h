#pragma once
#include "shell/ui/controller.h"
#include "shell/ui/globals.h"
#include "shell/ui/mainform.h"

#include <QPointer>

class TBaseFrame;

// Registers a list view with the main window: the list opens its rows in the editor of
// editorType once that editor is registered, and leaves "Open" and "New" disabled until then.
template <typename Frame>
void RegisterListView(TMainForm &main, int viewType, int editorType)
{
    QPointer<TMainForm> window(&main);
    main.registerView(viewType, [window, editorType]() -> TBaseFrame * {
        auto *frame = new Frame;
        if (window && window->editorAvailable(editorType))
            frame->setOpenRecord([editorType](qint64 id) {
                if (Globals::Controller)
                    Globals::Controller->ShowEditor(editorType, nullptr, {}, false, id);
            });
        return frame;
    });
}
