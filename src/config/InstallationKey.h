#pragma once
// The key that scrambles stored site passwords (see PasswordScrambler).
//
// Passwords kept in the user's settings are not secret from anyone who can
// read those settings and this program: the scrambling only stops them from
// being read at a glance. The key therefore need not be secret either; it
// must only stay the same, because a password stored with one key reads back
// only with that key. An installation may set its own 13-character key in
// the system-wide settings (Security/PasswordKey), e.g. to keep its users'
// files unreadable to a copy of the program with the built-in key.

#include <QByteArray>

// The system-wide Security/PasswordKey when it is 13 printable ASCII
// characters, else the built-in default.
QByteArray InstallationKey();
