#pragma once
// The permission bits moved to the protocol-neutral remote module.
#include "remote/PermissionBits.h"
