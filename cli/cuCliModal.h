// The modal seam of the command-line tool: the password dialog answers from
// the terminal or standard input, message boxes go to standard error, and no
// other dialog is ever shown (each is answered as cancelled).
#pragma once

#include "cuCliPasswords.h"
#include "mForms.h"

#include "tmfw/IModalHandler.h"

class cuCliModal final : public tmfw::IModalHandler
{
public:
    explicit cuCliModal(cuCliPasswords& passwords);

    // Why the last password query gave no password (message 112, 124, ...);
    // "" when it gave one or was never asked.
    QString Refusal() const { return m_sRefusal; }

    int MessageBox(const QString& sText, const QString& sTitle, int lStyle) override;
    QString InputBox(const QString& sPrompt, const QString& sTitle,
                     const QString& sDefault) override;
    QString FileDialog(bool fSave, const QString& sFolder, const QString& sFileName,
                       const QString& sTitle, const QString& sFilter, int lFlags,
                       QWidget* pOwner) override;
    bool FontDialog(tmfw::FontChoice& io) override;
    int ShowForm(const QString& sFormName, QVariantMap& vData) override;

private:
    void QueryPassword(qbx::PasswordForm& form);

    cuCliPasswords& m_passwords;
    QString m_sRefusal;
};
