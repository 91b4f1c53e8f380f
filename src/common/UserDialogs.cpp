/*
 * Keeps a plain pointer to the installed dialogs; install() replaces it without deleting the
 * previous object.
 */
#include "common/UserDialogs.h"

UserDialogs* UserDialogs::s_instance = nullptr;

UserDialogs* UserDialogs::instance()
{
    return s_instance;
}

void UserDialogs::install(UserDialogs* dialogs)
{
    s_instance = dialogs;
}
