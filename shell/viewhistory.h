#pragma once
#include "data/intarrays.h"

// The back and forward lists of view types, most recent first. A type is held at
// most once in each list.
class TViewHistory {
public:
    // The current view is left for another one: it becomes the first place to go back
    // to, and going forward is no longer possible.
    void Leave(int currentType);
    // The type to show when going back from current, or 0 when there is none; current
    // becomes the first place to go forward to.
    int Back(int currentType);
    // The mirror image of Back.
    int Forward(int currentType);

    bool CanGoBack() const { return !m_back.IsEmpty(); }
    bool CanGoForward() const { return !m_forward.IsEmpty(); }
    const TIntegerArray &back() const { return m_back; }
    const TIntegerArray &forward() const { return m_forward; }
    void Clear();

private:
    static void putFirst(TIntegerArray &list, int type);
    static int takeFirst(TIntegerArray &list);

    TIntegerArray m_back;
    TIntegerArray m_forward;
};
