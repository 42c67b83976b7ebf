/*
 * Starts a private dbus-daemon as a child process, exports its address and answers the
 * notification interface on a thread of its own. The constructor blocks until that thread reports,
 * through readyMutex and readyChanged, that it has the bus name or has failed. From then on calls
 * reach OnCall on the serving thread, which stores notices under the object's mutex, while the
 * test's thread copies them out. The destructor ends the loop and its thread before the daemon,
 * and puts the old address back last.
 */
#include "NotificationServer.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>

namespace {

// GDBus checks the arguments of incoming calls against these signatures and refuses a mismatch
// itself, so OnCall can unpack its parameters without testing their types.
const char* const kIntrospection =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "</interface></node>";

// Guards the handover of ready_ and error_ from the serving thread to the constructor. All
// instances share the pair, but each waiter tests its own object's fields, so another's wake-up
// does no harm.
std::mutex readyMutex;
std::condition_variable readyChanged;

void OnCall(GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
            GDBusMethodInvocation* invocation, gpointer data)
{
    auto* server = static_cast<NotificationServer*>(data);
    if (g_strcmp0(method, "GetCapabilities") == 0) {
        GVariantBuilder caps;
        g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&caps, "s", "body");
        // A sender may only offer actions where this capability is announced, so NoActions leaves
        // it out and also sends no signals below.
        if (server->Answers() != NotificationServer::NoActions)
            g_variant_builder_add(&caps, "s", "actions");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    } else if (g_strcmp0(method, "Notify") == 0) {
        // The & formats lend strings that belong to params; ReceivedNotice copies them. The two
        // iterators are allocated and have to be freed.
        const gchar *app, *icon, *summary, *body;
        guint32 replaces;
        GVariantIter *actions, *hints;
        gint32 timeout;
        g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
        // Urgency stays -1 when the hint is absent or is not a byte.
        ReceivedNotice n{app, summary, body, {}, -1};
        const gchar* a;
        while (g_variant_iter_next(actions, "&s", &a))
            n.Actions.push_back(a);
        const gchar* key;
        GVariant* value;
        // The key is borrowed, but each value comes with a reference that has to be dropped on
        // every turn.
        while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
            if (g_strcmp0(key, "urgency") == 0 && g_variant_is_of_type(value, G_VARIANT_TYPE_BYTE))
                n.Urgency = g_variant_get_byte(value);
            g_variant_unref(value);
        }
        g_variant_iter_free(actions);
        g_variant_iter_free(hints);
        // Stored before the reply goes out, so a test that sees its sender finish finds the notice
        // in Notices().
        server->Received(std::move(n));
        // Every notice gets the id 7, and the signals below have to name the same id for the
        // sender to match them. The reply is sent first, so the sender knows its id by then.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
        // Clicks passes through both conditions and sends the click, then the closing; Closes
        // sends the closing alone.
        if (server->Answers() == NotificationServer::Clicks)
            g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                          "org.freedesktop.Notifications", "ActionInvoked",
                                          g_variant_new("(us)", 7u, "default"), nullptr);
        if (server->Answers() != NotificationServer::NoActions)
            g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                          "org.freedesktop.Notifications", "NotificationClosed",
                                          g_variant_new("(uu)", 7u, 2u), nullptr);
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "test", "1", "1.2"));
    } else {
        // CloseNotification is the one declared method left for this branch; it has no result, so
        // the reply is empty.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

} // namespace

// Each failure leaves running_ false with a reason in error_. The destructor still runs after an
// early return, so it tests each resource before releasing it.
NotificationServer::NotificationServer(const std::string& folder, Answer answer) : answer_(answer)
{
    // A bus of its own, which starts no service of the machine.
    const std::string config = folder + "/bus.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the daemon reads it.
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << folder
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe";
        return;
    }
    daemon_ = fork();
    if (daemon_ == 0) {
        // The bus ends with the test, also when the test ends without its destructor (a
        // sanitizer's stop), so that it does not hold the test runner's output open.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The daemon prints its address on descriptor 1, which is now the pipe.
        dup2(fds[1], 1);
        close(fds[0]);
        execlp("dbus-daemon", "dbus-daemon", ("--config-file=" + config).c_str(), "--nofork", "--print-address=1",
               nullptr);
        // Reached only when the exec fails. _exit keeps the child from running the test program's
        // exit handlers and flushing its copied buffers.
        _exit(127);
    }
    // With the parent's write end closed, a daemon that dies without printing makes read() return
    // 0 instead of blocking for ever.
    close(fds[1]);
    char buf[512];
    const ssize_t n = daemon_ > 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
    close(fds[0]);
    if (n <= 0) {
        error_ = "dbus-daemon did not start";
        return;
    }
    address_.assign(buf, static_cast<std::size_t>(n));
    while (!address_.empty() && address_.back() == '\n')
        address_.pop_back();
    // Copied into a string, because setenv() may invalidate what getenv() returned.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        hadAddress_ = true;
        oldAddress_ = old;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    // A context of its own lets the server answer while the test's thread is blocked, for instance
    // waiting for a program it started.
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { Serve(); });
    std::unique_lock<std::mutex> lock(readyMutex);
    // The condition is tested before the first wait, so a report made earlier is not missed.
    readyChanged.wait_for(lock, std::chrono::seconds(10), [this] { return ready_ || !error_.empty(); });
    running_ = ready_;
    if (!running_ && error_.empty())
        error_ = "the notification server did not start";
}

// The serving thread's whole life. Each step runs only if the one before it succeeded, so e holds
// the first failure and the later handles stay null or 0 for the cleanup.
void NotificationServer::Serve()
{
    // GDBus delivers calls to the context that is the thread's default at registration, so this
    // has to come before the object is registered; otherwise they would wait in the global
    // context, which is not run here.
    g_main_context_push_thread_default(context_);
    GError* e = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    GDBusNodeInfo* info = bus ? g_dbus_node_info_new_for_xml(kIntrospection, &e) : nullptr;
    static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
    guint object = 0;
    if (info)
        object = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                                   &vtable, this, nullptr, &e);
    // The name is requested after the object is registered, so a client that finds the name also
    // finds the methods.
    GVariant* owned = object ? g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                           "org.freedesktop.DBus", "RequestName",
                                                           g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                                                           nullptr, &e)
                                : nullptr;
    {
        std::lock_guard<std::mutex> lock(readyMutex);
        if (owned)
            ready_ = true;
        else
            error_ = e ? e->message : "no bus";
    }
    readyChanged.notify_all();
    if (owned) {
        g_variant_unref(owned);
        g_main_loop_run(loop_);
    }
    if (e)
        g_error_free(e);
    if (object)
        g_dbus_connection_unregister_object(bus, object);
    if (info)
        g_dbus_node_info_unref(info);
    if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
}

NotificationServer::~NotificationServer()
{
    if (thread_.joinable()) {
        // While the loop runs, its thread owns the context, so the quit is queued and carried out
        // there.
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        // Once joined, no OnCall can still use this object, and the loop and context can be
        // released.
        thread_.join();
    }
    if (loop_)
        g_main_loop_unref(loop_);
    if (context_)
        g_main_context_unref(context_);
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
    // A non-empty address_ means the constructor got as far as changing the variable; after an
    // earlier failure it is left alone.
    if (hadAddress_)
        setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_.c_str(), 1);
    else if (!address_.empty())
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// Returns a copy, since the serving thread may append while the caller looks at the result.
std::vector<ReceivedNotice> NotificationServer::Notices()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_;
}

void NotificationServer::Received(ReceivedNotice notice)
{
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back(std::move(notice));
}
