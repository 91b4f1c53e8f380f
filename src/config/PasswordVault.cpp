/*
 * Keeps one process-wide vault pointer; the latest install() replaces the earlier one.
 */
#include "config/PasswordVault.h"

namespace {
PasswordVault* g_vault = nullptr;
}

PasswordVault* PasswordVault::instance()
{
    return g_vault;
}

void PasswordVault::install(PasswordVault* vault)
{
    g_vault = vault;
}
