#pragma once
// A coroutine that talks to a remote session through its asynchronous
// forms, so that a run of requests with decisions between them reads as
// straight code: `co_await SessionRequest(...)` starts one request and goes
// on once the session has reported its end and wound it up (the rest runs
// from the event loop, never inside the session's finished()). A task is
// lazy: it runs when another task awaits it, or when its owner starts it
// (start(), or runToEnd(), which waits in a nested event loop as the
// sessions' waiting forms do). Destroying a task destroys its frame
// wherever it waits; the report it waited for then goes nowhere.
//
// Await only named objects (`SessionRequest asked(...); co_await asked;`):
// GCC 12 destroys temporaries of a co_await expression twice (a lambda
// argument's captures, for one), and neither the compiler nor a test says so.

#include "remote/RemoteSession.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

template <typename T> class SessionTask
{
public:
    struct promise_type
    {
        std::optional<T> value;
        std::coroutine_handle<> continuation;
        std::function<void()> whenDone;

        SessionTask get_return_object()
        {
            return SessionTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter
        {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept
            {
                promise_type& p = h.promise();
                if (p.continuation)
                    return p.continuation;
                // The owner may drop the task in there: nothing of the
                // frame is touched afterwards.
                if (std::function<void()> done = std::move(p.whenDone))
                    done();
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_value(T v) { value = std::move(v); }
        void unhandled_exception() { std::terminate(); }
    };

    SessionTask() = default;
    SessionTask(SessionTask&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    SessionTask& operator=(SessionTask&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    SessionTask(const SessionTask&) = delete;
    SessionTask& operator=(const SessionTask&) = delete;
    ~SessionTask() { reset(); }

    bool isValid() const { return bool(m_handle); }
    bool isDone() const { return m_handle && m_handle.done(); }
    // The value once done.
    const T& result() const { return *m_handle.promise().value; }

    // Runs the task; done is called when it has ended (possibly before
    // start returns, where it sent no request).
    void start(std::function<void()> done)
    {
        m_handle.promise().whenDone = std::move(done);
        m_handle.resume();
    }
    // Runs the task to its end, the event loop running meanwhile.
    T runToEnd()
    {
        QEventLoop loop;
        bool ended = false;
        start([&] {
            ended = true;
            loop.quit();
        });
        if (!ended)
            loop.exec();
        return result();
    }

    // Awaiting a task runs it and goes on with its value.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    T await_resume() { return std::move(*m_handle.promise().value); }

private:
    explicit SessionTask(std::coroutine_handle<promise_type> h) : m_handle(h) {}
    void reset()
    {
        if (m_handle)
            m_handle.destroy();
        m_handle = {};
    }

    std::coroutine_handle<promise_type> m_handle;
};

// One request on a session's asynchronous forms, awaited: its result, and
// for a stat the facts it learnt (into *info).
class SessionRequest
{
public:
    SessionRequest(RemoteSession& session, RemoteSession::Request kind, std::function<void()> start,
                   RemoteFileInfo* info = nullptr)
        : m_session(session), m_kind(kind), m_start(std::move(start)), m_info(info)
    {
    }
    SessionRequest(const SessionRequest&) = delete;
    SessionRequest& operator=(const SessionRequest&) = delete;
    ~SessionRequest() { *m_alive = false; }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting);
    RemoteResult await_resume() const { return m_result; }

private:
    void resumeLater();

    RemoteSession& m_session;
    RemoteSession::Request m_kind;
    std::function<void()> m_start;
    RemoteFileInfo* m_info;
    RemoteResult m_result;
    std::coroutine_handle<> m_awaiting;
    // Context of the report's connection, gone with the awaiting frame; and
    // what the posted resume asks first, so nothing resumes a destroyed task.
    std::unique_ptr<QObject> m_guard;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Waits its turn among tasks that take the same exclusive step (a question
// to the user: two at once would stack their dialogs). The turn passes on
// when the returned holder goes.
class SessionTurn
{
public:
    class Holder
    {
    public:
        explicit Holder(SessionTurn* turn = nullptr) : m_turn(turn) {}
        Holder(Holder&& other) noexcept : m_turn(std::exchange(other.m_turn, nullptr)) {}
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;
        ~Holder()
        {
            if (m_turn)
                m_turn->passOn();
        }

    private:
        SessionTurn* m_turn;
    };

    class Awaiter
    {
    public:
        explicit Awaiter(SessionTurn& turn) : m_turn(turn) {}
        Awaiter(const Awaiter&) = delete;
        Awaiter& operator=(const Awaiter&) = delete;
        // A task dropped while it waits leaves the line.
        ~Awaiter() { std::erase(m_turn.m_waiting, m_awaiting); }
        bool await_ready() const noexcept { return !m_turn.m_taken; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            m_awaiting = awaiting;
            m_turn.m_waiting.push_back(awaiting);
        }
        Holder await_resume()
        {
            m_turn.m_taken = true;
            m_awaiting = {};
            return Holder(&m_turn);
        }

    private:
        SessionTurn& m_turn;
        std::coroutine_handle<> m_awaiting;
    };
    Awaiter take() { return Awaiter(*this); }

private:
    void passOn();
    void resumeNext();

    bool m_taken = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};
