/*
 * Sends one notice over the session bus and, where it has a click action the server supports,
 * blocks until the click, the closing or the timeout. The signal handler and the timeout both only
 * end a main loop; the state they share is a Waiting on SendNotice's stack. OnClick therefore runs
 * in the caller's thread, after the waiting is over.
 */
#include "schedule/Notification.h"

#include <gio/gio.h>

#include <memory>
#include <vector>

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};

// Takes ownership of `e` and frees it; null gives an empty text.
std::string TakeError(GError* e)
{
    std::string text = e ? e->message : "";
    if (e)
        g_error_free(e);
    return text;
}

// Whether the server says it shows actions.
bool OffersActions(GDBusConnection* bus)
{
    GVariant* reply = g_dbus_connection_call_sync(bus, kService, kPath, kService, "GetCapabilities", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                  nullptr);
    if (!reply)
        return false;
    bool actions = false;
    GVariantIter* iter = nullptr;
    const gchar* cap = nullptr;
    g_variant_get(reply, "(as)", &iter);
    // "&s" lends the string out of `reply`, so the reply is released only after the loop.
    while (g_variant_iter_next(iter, "&s", &cap))
        if (g_strcmp0(cap, "actions") == 0)
            actions = true;
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return actions;
}

struct Waiting {
    guint32 id = 0;
    GMainLoop* loop = nullptr;
    bool clicked = false;
};

void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* parameters,
              gpointer data)
{
    Waiting& w = *static_cast<Waiting*>(data);
    guint32 id = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0) {
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (id == w.id && g_strcmp0(action, "default") == 0)
            w.clicked = true;
    } else {
        g_variant_get(parameters, "(uu)", &id, nullptr);
    }
    // Signals for other notices arrive here too, hence the id test. Closing ours, or choosing
    // another action on it, ends the wait with `clicked` still false.
    if (id == w.id)
        g_main_loop_quit(w.loop);
}

} // namespace

bool SendNotice(const Notice& notice, std::string& error)
{
    GError* e = nullptr;
    std::unique_ptr<GDBusConnection, Unref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e));
    if (!bus) {
        error = TakeError(e);
        return false;
    }
    const bool withAction = notice.OnClick && OffersActions(bus.get());
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (withAction) {
        g_variant_builder_add(&actions, "s", "default");
        g_variant_builder_add(&actions, "s", notice.ActionText.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(notice.Critical ? 2 : 1));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("Kelvaron"));

    Waiting w;
    w.loop = g_main_loop_new(nullptr, FALSE);
    // Listening before sending: a click cannot come before it is heard.
    std::vector<guint> subscriptions;
    if (withAction)
        for (const char* signal : {"ActionInvoked", "NotificationClosed"})
            subscriptions.push_back(g_dbus_connection_signal_subscribe(bus.get(), kService, kService, signal, kPath,
                                                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal,
                                                                       &w, nullptr));
    // The call takes over both builders, so neither is cleared here. The 0 asks for a new notice
    // instead of replacing one, and -1 leaves the display time to the server.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), kService, kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", "Kelvaron", 0u, "Kelvaron", notice.Summary.c_str(), notice.Body.c_str(),
                      &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &e);
    bool sent = reply != nullptr;
    if (reply) {
        // Signals are delivered once the main loop runs, so OnSignal finds the id already set.
        g_variant_get(reply, "(u)", &w.id);
        g_variant_unref(reply);
        if (withAction && notice.WaitSeconds > 0) {
            GSource* timeout = g_timeout_source_new_seconds(static_cast<guint>(notice.WaitSeconds));
            g_source_set_callback(
                timeout,
                [](gpointer loop) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                w.loop, nullptr);
            // A null context is the default one, the same that `w.loop` runs on; on another the
            // timeout would never end the wait.
            g_source_attach(timeout, nullptr);
            g_main_loop_run(w.loop);
            g_source_destroy(timeout);
            g_source_unref(timeout);
        }
    } else {
        error = TakeError(e);
    }
    // OnSignal holds a pointer to `w`, so the subscriptions must end before `w` does.
    for (guint s : subscriptions)
        g_dbus_connection_signal_unsubscribe(bus.get(), s);
    g_main_loop_unref(w.loop);
    if (w.clicked)
        notice.OnClick();
    return sent;
}
