/*
 * Tests connectGuarded, which connects a signal to a slot so that an exception thrown by the slot
 * is caught and shown as a message box instead of leaving the signal emission. ShownBoxes records
 * every box for its lifetime and answers each with OK. The tests cover how each exception kind is
 * shown, member slots that take the signal's argument or none, and disconnection when the context
 * object is destroyed.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "shell/ui/guarded.h"
#include "shell/ui/messages.h"

#include <QComboBox>
#include <QPushButton>

namespace {

// Collects the boxes that would have been shown.
struct ShownBoxes {
    QList<ShownMessage> boxes;
    ScopedMessageAnswerer answerer{[this](const ShownMessage &m) {
        boxes << m;
        return MessageAnswer(mrOk);
    }};
};

class Receiver : public QObject {
public:
    int lastIndex = -2;
    int calls = 0;
    void indexChosen(int index)
    {
        lastIndex = index;
        // The text before '|' becomes the box text and the part after it the caption, as the
        // checks on the box show.
        throw EFriendlyException(QStringLiteral("Index %1 refused.|Choice").arg(index));
    }
    void noArguments()
    {
        ++calls;
        throw EAmbrovexError(QStringLiteral("TReceiver"), QStringLiteral("NoArguments"), QStringLiteral("broken"));
    }
};

} // namespace

TEST(Guarded, AnExceptionFromASlotIsShownAndNeverReachesTheCode)
{
    struct Case {
        const char *name;
        std::function<void()> raise;
        int boxes; // what the user sees
        TMsgDlgType kind;
    };
    // A friendly exception gives a warning box, while EAmbrovexError and standard exceptions give
    // error boxes. ESilentAbort shows nothing at all.
    const Case cases[] = {
        {"friendly", [] { throw EFriendlyException(QStringLiteral("Nothing to save.|Save")); }, 1,
         TMsgDlgType::Warning},
        {"program error", [] { throw EAmbrovexError(QStringLiteral("broken")); }, 1, TMsgDlgType::Error},
        {"silent abort", [] { throw ESilentAbort(); }, 0, TMsgDlgType::Warning},
        {"standard", [] { throw std::runtime_error("bad"); }, 1, TMsgDlgType::Error},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop so that boxes from one case never count toward the next.
        ShownBoxes shown;
        QPushButton button;
        int calls = 0;
        connectGuarded(&button, &QPushButton::clicked, &button, [&] {
            ++calls;
            c.raise();
        });
        EXPECT_NO_THROW(button.click());
        EXPECT_EQ(calls, 1);
        ASSERT_EQ(shown.boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(shown.boxes.first().kind, c.kind);
        }
    }
}

TEST(Guarded, MemberSlotsTakeTheSignalsArgumentsOrNone)
{
    ShownBoxes shown;
    QComboBox box;
    box.addItems({QStringLiteral("a"), QStringLiteral("b")});
    Receiver r;
    connectGuarded(&box, &QComboBox::currentIndexChanged, &r, &Receiver::indexChosen);
    // The signal carries an int, but this slot takes none; the argument is dropped.
    connectGuarded(&box, &QComboBox::currentIndexChanged, &r, &Receiver::noArguments);
    EXPECT_NO_THROW(box.setCurrentIndex(1));
    EXPECT_EQ(r.lastIndex, 1);
    EXPECT_EQ(r.calls, 1) << "the second slot still runs after the first one raised";
    // Both slots threw, so there are two boxes; the first carries the refused index.
    ASSERT_EQ(shown.boxes.size(), 2);
    EXPECT_EQ(shown.boxes[0].text, QStringLiteral("Index 1 refused."));
    EXPECT_EQ(shown.boxes[0].caption, QStringLiteral("Choice"));
}

TEST(Guarded, TheSlotGoesWithItsContext)
{
    QPushButton button;
    int calls = 0;
    {
        QObject context;
        // The connection depends on context, so destroying it at the end of the block disconnects
        // the slot and the second click runs nothing.
        connectGuarded(&button, &QPushButton::clicked, &context, [&] { ++calls; });
        button.click();
    }
    button.click();
    EXPECT_EQ(calls, 1);
}
