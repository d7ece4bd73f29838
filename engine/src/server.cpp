/*
 * Runs the opening and closing of devices on one background thread, one request at a time.
 * ServerDevices first asks the window announced through X05, then hands the request to the thread
 * and waits for the result, and does the work in the calling thread if none could be started. One
 * mutex and one condition variable serve both directions of that exchange.
 */
#include "engine/src/server.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/src/engine_state.h"
#include "engine/src/windows.h"
#include "tonebus.h"

namespace tb {

namespace {

std::mutex serverMutex;
std::condition_variable serverWake;
std::thread serverThread;
bool serverQuit = false;
bool requestWaiting = false;
bool requestDone = false;
int16_t requestKind = 0;
int16_t requestResult = 0;
std::atomic<bool> serverWanted{true};
std::atomic<TbWindow> serverWindow{0};

void ServerMain() {
    std::unique_lock<std::mutex> lock(serverMutex);
    for (;;) {
        serverWake.wait(lock, [] { return serverQuit || requestWaiting; });
        // Checked before the quit flag, so a request already placed is still answered when a stop
        // arrives with it.
        if (requestWaiting) {
            requestWaiting = false;
            const int16_t kind = requestKind;
            lock.unlock();
            int16_t result = 0;
            // An exception leaving the thread would end the process; caught here, it becomes
            // result 0 and the waiting client still wakes.
            try {
                result = OpenCloseDevices(kind);
            } catch (...) {
                SetLastError(kErrMemory);
            }
            lock.lock();
            requestResult = result;
            requestDone = true;
            serverWake.notify_all();
            continue;
        }
        if (serverQuit) return;
    }
}

}  // namespace

void StartServerThread() {
    std::lock_guard<std::mutex> lock(serverMutex);
    if (serverThread.joinable() || !serverWanted) return;
    // An earlier stop leaves this true, and the new thread would return at once.
    serverQuit = false;
    try {
        serverThread = std::thread(ServerMain);
        pthread_setname_np(serverThread.native_handle(), "tonebus-server");
    } catch (...) {
        SetLastError(kErrFilesMissing);
    }
}

void StopServerThread() {
    {
        std::lock_guard<std::mutex> lock(serverMutex);
        serverQuit = true;
    }
    serverWake.notify_all();
    // Joined without the mutex, which ServerMain needs in order to leave its wait. A thread cannot
    // join itself, hence the comparison.
    if (serverThread.joinable() && serverThread.get_id() != std::this_thread::get_id()) {
        serverThread.join();
    }
}

void UseServerThread(bool on) {
    // Set before the start, which does nothing while this is false.
    serverWanted = on;
    if (on)
        StartServerThread();
    else
        StopServerThread();
}

int16_t ServerDevices(int16_t kind) {
    // A server program that announced its window (X05) does the work in its own thread.
    const TbWindow window = serverWindow.load();
    if (window != 0) {
        if (const auto reply = SendToWindow(window, TbMsgServerDevices, kind, 0)) {
            return static_cast<int16_t>(*reply);
        }
        serverWindow = 0;  // gone: forgotten at its first use
    }
    StartServerThread();
    std::unique_lock<std::mutex> lock(serverMutex);
    if (!serverThread.joinable()) {
        lock.unlock();
        return OpenCloseDevices(kind);
    }
    requestKind = kind;
    requestWaiting = true;
    // Cleared under the same lock as the request is placed, so the wait below cannot take an
    // earlier request's result.
    requestDone = false;
    serverWake.notify_all();
    serverWake.wait(lock, [] { return requestDone; });
    return requestResult;
}

}  // namespace tb

extern "C" TB_EXPORT int16_t X05(TbWindow window) {
    return tb::Guarded<int16_t>(0, [&]() -> int16_t {
        tb::serverWindow = window;
        return 1;
    });
}
