#pragma once
#include "data/dmdb.h"

// One transaction of the database module for the length of a scope: rolled back
// unless commit() was reached, so an exception on the way leaves nothing behind.
class TDbTransaction {
public:
    explicit TDbTransaction(TdmDB &db) : m_db(db) { m_db.BeginTrans(); }
    ~TDbTransaction()
    {
        if (m_open) {
            try {
                m_db.RollbackTrans();
            } catch (...) {
                // The error that got us here is the one to report.
            }
        }
    }
    TDbTransaction(const TDbTransaction &) = delete;
    TDbTransaction &operator=(const TDbTransaction &) = delete;

    void commit()
    {
        m_open = false;
        m_db.CommitTrans();
    }

private:
    TdmDB &m_db;
    bool m_open = true;
};
