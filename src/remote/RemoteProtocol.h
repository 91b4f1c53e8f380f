#pragma once
// The protocols a window's session may speak. The connection controller
// picks one per connect and asks a RemoteSessionFactory for its parts.

enum class RemoteProtocol { Ftp };
