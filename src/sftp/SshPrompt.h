#pragma once
// A question an SSH login asks the user: a key's passphrase, or a prompt of
// the server's keyboard-interactive login. The session hands it to a hook
// on the GUI thread, which shows it through the program's dialogs; the
// answer is used once and never logged.

#include <QByteArray>
#include <QString>
#include <functional>

struct SshPrompt
{
    enum class Kind { Passphrase, ServerPrompt };
    Kind kind = Kind::ServerPrompt;
    QString host;
    QString keyFile; // Passphrase: the key it opens
    QString name;    // ServerPrompt: the server's title and instruction, possibly empty
    QString instruction;
    QString text;      // the prompt itself ("Verification code:")
    bool echo = false; // the answer may be shown as it is typed
};

// Fills answer and returns true, or returns false when the user cancelled.
using SshPromptHook = std::function<bool(const SshPrompt& prompt, QByteArray& answer)>;
