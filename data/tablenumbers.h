#pragma once
#include <QString>

// Fixed numbers of the tables. Records, change notifications, delete
// announcements and access rights identify tables by these numbers.
enum TableNumber : int {
    tnPer = 0, tnApp, tnAppWait, tnCas, tnSession, tnStaff, tnAccess, tnLogon, tnTask, tnMsg, tnFlag,
    tnSetting, tnClinic, tnHours, tnLayout, tnAbbrev, tnReport, tnSMS, tnVisNoteTemplate, tnVisNote, tnImg,
    tnFile, tnDoc, tnFormList, tnFormListValue, tnForm, tnFormDesign, tnInv, tnItem, tnStock, tnInvLine,
    tnInvPay, tnPay, tnRefund, tnPO, tnPOLine, tnFeeScheme, tnFeeRule, tnFeeRuleCond, tnDiscount, tnDiscRule,
    tnDiscRuleCond, tnAppType, tnAppStatus, tnCaseType, tnContCat, tnDocCat, tnFlagType, tnItemCat,
    tnMaritalStatus, tnOccupation, tnOutcome, tnPatCat, tnPatStatus, tnPayMethod, tnReferredCat, tnReportCat,
    tnRoom, tnStaffCat,
    tnTableCount
};

// Name of a table number ("" outside 0..58). Numbers 25 and 26 name a kind of
// per-form table ("Form", "FormDesign").
QString tableName(int number);
// Number of a table name compared without regard to case; -1 when unknown.
int tableNumber(const QString &name);
