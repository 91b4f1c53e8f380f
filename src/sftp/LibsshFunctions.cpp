// libssh is loaded at the first SFTP call, not with the program: mapped and
// relocated at every start, it and its crypto library cost more memory than
// the rest of what the first window needs beyond Qt. The program is not
// linked to it; each function the SFTP session calls is defined here under
// libssh's own name and declaration and forwards to the loaded library.
// Sessions run on worker threads of their own: the library is loaded and
// each function looked up once, under the guard of a function-local static.
// When the library cannot be loaded, ssh_new() gives no session and the
// connect fails with its usual message; nothing else is reached without one.

#include <QLibrary>

#include <libssh/libssh.h>

namespace {

QFunctionPointer libsshFunction(const char* name)
{
    static QLibrary* const library = [] {
        auto* lib = new QLibrary(QStringLiteral("ssh"), 4);
        if (!lib->load())
            qWarning("SFTP is not available: %s", qPrintable(lib->errorString()));
        return lib; // kept loaded until the end: sessions may run at exit
    }();
    return library->isLoaded() ? library->resolve(name) : nullptr;
}

template <typename F> F* function(const char* name)
{
    return reinterpret_cast<F*>(libsshFunction(name));
}

} // namespace

// Ret: the result; fallback: the result when libssh is missing (a failure).
#define QM_LIBSSH(Ret, fallback, name, params, args)                                                         \
    Ret name params                                                                                          \
    {                                                                                                        \
        static auto* const f = function<decltype(name)>(#name);                                              \
        return f ? f args : fallback;                                                                        \
    }

#define QM_LIBSSH_VOID(name, params, args)                                                                   \
    void name params                                                                                         \
    {                                                                                                        \
        static auto* const f = function<decltype(name)>(#name);                                              \
        if (f)                                                                                               \
            f args;                                                                                          \
    }

QM_LIBSSH(ssh_session, nullptr, ssh_new, (void), ())
QM_LIBSSH_VOID(ssh_free, (ssh_session session), (session))
QM_LIBSSH(int, SSH_ERROR, ssh_options_set, (ssh_session session, enum ssh_options_e type, const void* value),
          (session, type, value))
QM_LIBSSH(int, SSH_ERROR, ssh_connect, (ssh_session session), (session))
QM_LIBSSH_VOID(ssh_disconnect, (ssh_session session), (session))
QM_LIBSSH(int, 0, ssh_is_connected, (ssh_session session), (session))
QM_LIBSSH(const char*, "libssh is not available", ssh_get_error, (void* error), (error))
QM_LIBSSH(const char*, nullptr, ssh_get_serverbanner, (ssh_session session), (session))
QM_LIBSSH(const char*, nullptr, ssh_get_kex_algo, (ssh_session session), (session))
QM_LIBSSH(const char*, nullptr, ssh_get_cipher_out, (ssh_session session), (session))
QM_LIBSSH(int, SSH_ERROR, ssh_get_server_publickey, (ssh_session session, ssh_key* key), (session, key))

QM_LIBSSH_VOID(ssh_key_free, (ssh_key key), (key))
QM_LIBSSH_VOID(ssh_string_free_char, (char* s), (s))
QM_LIBSSH(int, SSH_ERROR, ssh_pki_import_privkey_file,
          (const char* filename, const char* passphrase, ssh_auth_callback auth_fn, void* auth_data,
           ssh_key* pkey),
          (filename, passphrase, auth_fn, auth_data, pkey))
QM_LIBSSH(int, SSH_ERROR, ssh_pki_import_pubkey_file, (const char* filename, ssh_key* pkey), (filename, pkey))
QM_LIBSSH(int, SSH_ERROR, ssh_pki_export_pubkey_base64, (const ssh_key key, char** b64_key), (key, b64_key))

QM_LIBSSH(int, SSH_AUTH_ERROR, ssh_userauth_none, (ssh_session session, const char* username),
          (session, username))
QM_LIBSSH(int, 0, ssh_userauth_list, (ssh_session session, const char* username), (session, username))
QM_LIBSSH(int, SSH_AUTH_ERROR, ssh_userauth_password,
          (ssh_session session, const char* username, const char* password), (session, username, password))
QM_LIBSSH(int, SSH_AUTH_ERROR, ssh_userauth_agent, (ssh_session session, const char* username),
          (session, username))
QM_LIBSSH(int, SSH_AUTH_ERROR, ssh_userauth_try_publickey,
          (ssh_session session, const char* username, const ssh_key pubkey), (session, username, pubkey))
QM_LIBSSH(int, SSH_AUTH_ERROR, ssh_userauth_publickey,
          (ssh_session session, const char* username, const ssh_key privkey), (session, username, privkey))
QM_LIBSSH(int, SSH_AUTH_ERROR, ssh_userauth_kbdint,
          (ssh_session session, const char* user, const char* submethods), (session, user, submethods))
QM_LIBSSH(int, SSH_ERROR, ssh_userauth_kbdint_getnprompts, (ssh_session session), (session))
QM_LIBSSH(const char*, nullptr, ssh_userauth_kbdint_getname, (ssh_session session), (session))
QM_LIBSSH(const char*, nullptr, ssh_userauth_kbdint_getinstruction, (ssh_session session), (session))
QM_LIBSSH(const char*, nullptr, ssh_userauth_kbdint_getprompt,
          (ssh_session session, unsigned int i, char* echo), (session, i, echo))
QM_LIBSSH(int, SSH_ERROR, ssh_userauth_kbdint_setanswer,
          (ssh_session session, unsigned int i, const char* answer), (session, i, answer))

QM_LIBSSH(ssh_channel, nullptr, ssh_channel_new, (ssh_session session), (session))
QM_LIBSSH_VOID(ssh_channel_free, (ssh_channel channel), (channel))
QM_LIBSSH(int, SSH_ERROR, ssh_channel_open_session, (ssh_channel channel), (channel))
QM_LIBSSH(int, SSH_ERROR, ssh_channel_request_subsystem, (ssh_channel channel, const char* subsystem),
          (channel, subsystem))
QM_LIBSSH(int, SSH_ERROR, ssh_channel_write, (ssh_channel channel, const void* data, uint32_t len),
          (channel, data, len))
QM_LIBSSH(int, SSH_ERROR, ssh_channel_read_timeout,
          (ssh_channel channel, void* dest, uint32_t count, int is_stderr, int timeout_ms),
          (channel, dest, count, is_stderr, timeout_ms))
QM_LIBSSH(int, SSH_ERROR, ssh_channel_poll_timeout, (ssh_channel channel, int timeout, int is_stderr),
          (channel, timeout, is_stderr))
QM_LIBSSH(int, 1, ssh_channel_is_eof, (ssh_channel channel), (channel))
QM_LIBSSH(int, SSH_ERROR, ssh_channel_send_eof, (ssh_channel channel), (channel))
QM_LIBSSH(int, SSH_ERROR, ssh_channel_close, (ssh_channel channel), (channel))
