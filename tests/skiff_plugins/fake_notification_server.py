"""A small notification server of the tests' own on the session bus: it owns
org.freedesktop.Notifications and writes every call it gets, one JSON line
each, to a record file.

Usage: fake_notification_server.py RECORD [--capabilities a,b] [--never-answer]
       [--close-after SECONDS]
--never-answer keeps every Notify unanswered; --close-after closes each
notification that long after showing it (NotificationClosed, reason 1)."""
import argparse
import json
import sys

from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.Notifications">
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="Notify"><arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
<arg type="as"/><arg type="a{sv}"/><arg type="i"/><arg type="u" direction="out"/></method>
<method name="CloseNotification"><arg type="u"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""
PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"


class Server:
    def __init__(self, args):
        self.args = args
        self.record = open(args.record, "a", buffering=1)
        self.next_id = 1
        self.open = set()
        self.unanswered = []  # kept so that the calls stay open
        self.loop = GLib.MainLoop()
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
        self.bus.register_object(PATH, info, self.call, None, None)
        Gio.bus_own_name_on_connection(self.bus, INTERFACE, Gio.BusNameOwnerFlags.NONE, None,
                                       lambda *_: sys.exit("lost the name"))

    def write(self, entry):
        self.record.write(json.dumps(entry) + "\n")

    def closed(self, nid, reason):
        if nid not in self.open:
            return False
        self.open.discard(nid)
        self.write({"signal": "NotificationClosed", "id": nid, "reason": reason})
        self.bus.emit_signal(None, PATH, INTERFACE, "NotificationClosed", GLib.Variant("(uu)", (nid, reason)))
        return False

    def call(self, connection, sender, path, interface, method, params, invocation):
        values = params.unpack()
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (self.args.capabilities.split(","),)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "mirva tests", "1", "1.2")))
        elif method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = values
            self.write({"method": "Notify", "app_name": app_name, "icon": icon, "summary": summary, "body": body,
                        "hints": hints, "timeout": timeout})
            if self.args.never_answer:
                self.unanswered.append(invocation)
                return
            nid = self.next_id
            self.next_id += 1
            self.open.add(nid)
            invocation.return_value(GLib.Variant("(u)", (nid,)))
            if self.args.close_after is not None:
                GLib.timeout_add(int(self.args.close_after * 1000), self.closed, nid, 1)
        elif method == "CloseNotification":
            self.write({"method": "CloseNotification", "id": values[0]})
            invocation.return_value(None)
            self.closed(values[0], 3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("--capabilities", default="body")
    parser.add_argument("--never-answer", action="store_true")
    parser.add_argument("--close-after", type=float)
    Server(parser.parse_args()).loop.run()


if __name__ == "__main__":
    main()
