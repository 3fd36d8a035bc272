#!/usr/bin/python3
"""A camera on loopback for the live video tests: GStreamer's RTSP server
serving a test pattern as H.264 (I420) on every mount given, over TCP.

    rtspserver.py [--width W] [--height H] [--port N] MOUNT...

A mount ending in "-audiofirst" also carries an audio stream ahead of the
video. Prints "port N" once it listens (on a free loopback port unless given); ends when its
standard input closes."""
import argparse
import sys
import threading

import gi
gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--width", type=int, default=320)
    parser.add_argument("--height", type=int, default=240)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("mounts", nargs="+")
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    video = ("videotestsrc is-live=true pattern=smpte ! video/x-raw,format=I420,width=%d,height=%d,framerate=15/1 "
             "! timeoverlay ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=15 "
             "! rtph264pay name=pay%d pt=96 config-interval=1" % (args.width, args.height, 0))
    for mount in args.mounts:
        factory = GstRtspServer.RTSPMediaFactory()
        launch = video
        if mount.endswith("-audiofirst"):
            launch = ("audiotestsrc is-live=true ! audioconvert ! mulawenc ! rtppcmupay name=pay0 pt=0 "
                      + video.replace("name=pay0 pt=96", "name=pay1 pt=96"))
        factory.set_launch("( " + launch + " )")
        factory.set_shared(True)
        factory.set_protocols(GstRtsp.RTSPLowerTrans.TCP)
        server.get_mount_points().add_factory("/" + mount, factory)
    server.attach(None)
    print("port %d" % server.get_bound_port(), flush=True)

    loop = GLib.MainLoop()

    def wait_for_stdin():
        sys.stdin.read()
        GLib.idle_add(loop.quit)

    threading.Thread(target=wait_for_stdin, daemon=True).start()
    loop.run()


if __name__ == "__main__":
    main()
