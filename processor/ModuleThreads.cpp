// Keeps the module's statics alive, and its code loaded, until every thread it started has left it.
//
// The framework's threads are detached, and stopping one returns as soon as the thread has marked
// itself stopped, while it still runs the last instructions of its entry function here. The module
// holds unique symbols, so the C library never unmaps it: its statics are destroyed when the host
// process exits. A host that shuts the plug-in down and then exits could thus destroy the statics
// under the framework's message thread or timer thread while it still leaves, which then crashes
// in its entry point. Nothing can join a detached thread, but every thread the module's code starts
// begins here: it counts itself in, and a thread-local object counts it out as the thread ends,
// after it has returned from its entry function. The first thread's start also registers a static
// whose destructor, run before those of the statics that existed by then, waits for the count to
// reach zero once the framework has shut down. The same thread-local object keeps the module
// loaded while its thread leaves, should a build ever be unloadable: the C library unloads no
// module while a thread still has such a destructor of it to run.
//
// Linked into the module alone, whose link redirects the module's calls of pthread_create here.
#include <juce_events/juce_events.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <thread>

extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

namespace
{
std::atomic<int> threadsInModule { 0 };

struct Start
{
    void* (*routine)(void*);
    void* argument;
};

struct CountsItsThreadOut
{
    // Out of line, so that the object is registered for destruction at its thread's end.
    [[gnu::noinline]] ~CountsItsThreadOut() { threadsInModule.fetch_sub(1, std::memory_order_release); }
};

struct WaitsForThreadsToLeave
{
    ~WaitsForThreadsToLeave()
    {
        // While the framework still runs (a host that exits without releasing the plug-in), its
        // threads have not been asked to stop, and nothing would come of waiting for them.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            return;

        // The threads have been stopped and only finish their last few instructions.
        for (int waited = 0; threadsInModule.load(std::memory_order_acquire) > 0 && waited < 1000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

void* startInModule(void* given)
{
    static thread_local const CountsItsThreadOut countsOut;
    (void) countsOut;

    const Start start = *static_cast<Start*>(given);
    delete static_cast<Start*>(given);
    return start.routine(start.argument);
}
} // namespace

extern "C" [[gnu::visibility("hidden")]] int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                                    void* (*routine)(void*), void* argument)
{
    static WaitsForThreadsToLeave waitsAtTheEnd;
    (void) waitsAtTheEnd;

    auto* start = new (std::nothrow) Start { routine, argument };

    if (start == nullptr)
        return EAGAIN;

    threadsInModule.fetch_add(1, std::memory_order_relaxed);
    const int result = __real_pthread_create(thread, attributes, startInModule, start);

    if (result != 0)
    {
        threadsInModule.fetch_sub(1, std::memory_order_relaxed);
        delete start;
    }

    return result;
}
