#!/usr/bin/python3
"""A stand-in for the desktop's session manager (the GNOME one's D-Bus
interface) on the session bus: a program that registers gets a client object,
and the end of the session is announced to it when a line asks for it.

Reports on standard output, one line each: "ready" once the name is owned,
then "RegisterClient <app id>", "EndSessionResponse <true|false>" and
"UnregisterClient" as programs call them. Reads commands from standard input:
"query-end <app id>" (QueryEndSession) and "end <app id>" (EndSession), told
to the program registered under that id.
"""
import sys

from gi.repository import Gio, GLib

INTERFACES = """<node>
<interface name="org.gnome.SessionManager">
  <method name="RegisterClient">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/>
  </method>
  <method name="UnregisterClient"><arg type="o" direction="in"/></method>
</interface>
<interface name="org.gnome.SessionManager.ClientPrivate">
  <method name="EndSessionResponse"><arg type="b" direction="in"/><arg type="s" direction="in"/></method>
  <signal name="QueryEndSession"><arg type="u"/></signal>
  <signal name="EndSession"><arg type="u"/></signal>
  <signal name="CancelEndSession"/>
  <signal name="Stop"/>
</interface>
</node>"""
MANAGER_PATH = "/org/gnome/SessionManager"
CLIENT_INTERFACE = "org.gnome.SessionManager.ClientPrivate"
SIGNALS = {"query-end": "QueryEndSession", "end": "EndSession"}


def say(*words):
    print(*words, flush=True)


class SessionManager:
    def __init__(self):
        self.connection = None
        self.node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
        self.clients = {}  # app id: (bus name, object path)
        self.loop = GLib.MainLoop()

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        arguments = parameters.unpack()
        if method == "RegisterClient":
            path = f"{MANAGER_PATH}/Client{len(self.clients) + 1}"
            connection.register_object(path, self.node.interfaces[1], self.on_call, None, None)
            self.clients[arguments[0]] = (sender, path)
            say("RegisterClient", arguments[0])
            invocation.return_value(GLib.Variant("(o)", (path,)))
            return
        if method == "EndSessionResponse":
            say("EndSessionResponse", "true" if arguments[0] else "false")
        else:
            say(method)
        invocation.return_value(None)

    def on_bus(self, connection, name):
        connection.register_object(MANAGER_PATH, self.node.interfaces[0], self.on_call, None, None)
        self.connection = connection

    def on_input(self, channel, condition):
        line = sys.stdin.readline().split()
        if not line:
            self.loop.quit()
            return False
        command, app_id = line
        client, path = self.clients[app_id]
        self.connection.emit_signal(client, path, CLIENT_INTERFACE, SIGNALS[command], GLib.Variant("(u)", (0,)))
        return True

    def run(self):
        Gio.bus_own_name(Gio.BusType.SESSION, "org.gnome.SessionManager", Gio.BusNameOwnerFlags.NONE,
                         self.on_bus, lambda connection, name: say("ready"), lambda connection, name: self.loop.quit())
        GLib.io_add_watch(GLib.IOChannel.unix_new(0), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, self.on_input)
        self.loop.run()


if __name__ == "__main__":
    SessionManager().run()
