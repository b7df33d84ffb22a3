/*
 * Back and forward lists of view types kept as move-to-front arrays: Back and Forward each push
 * the current type onto the opposite list, then pop their own first entry.
 */
#include "shell/viewhistory.h"

void TViewHistory::putFirst(TIntegerArray &list, int type)
{
    // A repeat is removed before inserting, so back [3,5,2] with 5 put first becomes [5,3,2].
    const int at = list.IndexOf(type);
    if (at >= 0)
        list.Delete(at);
    list.Insert(0, type);
}

int TViewHistory::takeFirst(TIntegerArray &list)
{
    const int type = list.Get(0);
    list.Delete(0);
    return type;
}

void TViewHistory::Leave(int currentType)
{
    putFirst(m_back, currentType);
    m_forward.Clear();
}

int TViewHistory::Back(int currentType)
{
    if (m_back.IsEmpty())
        return 0;
    putFirst(m_forward, currentType);
    return takeFirst(m_back);
}

int TViewHistory::Forward(int currentType)
{
    if (m_forward.IsEmpty())
        return 0;
    putFirst(m_back, currentType);
    return takeFirst(m_forward);
}

void TViewHistory::Clear()
{
    m_back.Clear();
    m_forward.Clear();
}
