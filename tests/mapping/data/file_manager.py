#!/usr/bin/python3
# A stand-in file manager on the session bus: owns org.freedesktop.FileManager1,
# appends every ShowItems URI to RECORD (one a line), runs COMMAND... and exits
# with its exit code.
#   file_manager.py RECORD COMMAND...
import subprocess
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.FileManager1"


class FileManager(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, "/org/freedesktop/FileManager1")
        self.record = record

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        with open(self.record, "a", encoding="utf-8") as f:
            for uri in uris:
                f.write(uri + "\n")

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup_id):
        self.ShowItems(uris, startup_id)

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowItemProperties(self, uris, startup_id):
        pass


def main():
    record, command = sys.argv[1], sys.argv[2:]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    FileManager(bus, record)
    loop = GLib.MainLoop()
    result = {"code": 1}
    child = subprocess.Popen(command)

    def poll():
        code = child.poll()
        if code is None:
            return True
        result["code"] = code
        # Let calls already on the bus arrive before leaving.
        GLib.timeout_add(300, loop.quit)
        return False

    GLib.timeout_add(50, poll)
    loop.run()
    del name
    sys.exit(result["code"])


if __name__ == "__main__":
    main()
