"""The browser test's peers and its way of reading what Firefox shows.

    browser-peers.py firefox-read PORT URL...
        For each URL, one line: the page's title, a tab, and its text with
        white space folded; or "ERROR", a tab, and why the page didn't load
        (a certificate warning is such an error). Firefox's remote protocol
        on 127.0.0.1:PORT, waited for up to 60 s.
    browser-peers.py firefox-unlock-read PORT DOH_URI URL...
        As firefox-read, after the browser's own privileged scripting (its
        remote protocol started with system access) unlocked the locked
        encrypted-DNS setting and set it to mode 3 through DOH_URI; the
        first line is "trr.mode", a tab, and the mode then in force.
    browser-peers.py firefox-prefs MODE [DOH_URI]
        A profile's user.js: encrypted DNS in MODE through the test's DoH
        server (or DOH_URI), the remote protocol on 2828, nothing of a first run.
    browser-peers.py real-site ADDRESS FOLDER CERTIFICATE KEY
        The folder over HTTPS on ADDRESS:443.
"""
import functools
import http.server
import json
import socket
import ssl
import sys
import time


class Marionette:
    def __init__(self, port):
        deadline = time.monotonic() + 60
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        self.buffer = b""
        self.next_id = 0
        self.receive()  # the greeting

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.sock.recv(65536)
        length, _, rest = self.buffer.partition(b":")
        length = int(length)
        while len(rest) < length:
            rest += self.sock.recv(65536)
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def call(self, name, params):
        self.next_id += 1
        data = json.dumps([0, self.next_id, name, params]).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data)
        while True:
            reply = self.receive()
            if reply[0] == 1 and reply[1] == self.next_id:
                if reply[2]:
                    raise RuntimeError(reply[2].get("message") or reply[2].get("error"))
                return reply[3]


UNLOCK = """
Services.prefs.unlockPref("network.trr.mode");
Services.prefs.setStringPref("network.trr.uri", arguments[0]);
Services.prefs.setStringPref("network.trr.custom_uri", arguments[0]);
Services.prefs.setIntPref("network.trr.mode", 3);
return Services.prefs.getIntPref("network.trr.mode");
"""


def firefox_read(port, urls, unlock_uri=None):
    browser = Marionette(port)
    browser.call("WebDriver:NewSession",
                 {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": False,
                                                   "pageLoadStrategy": "normal"}}})
    if unlock_uri is not None:
        try:
            browser.call("Marionette:SetContext", {"value": "chrome"})
            mode = browser.call("WebDriver:ExecuteScript",
                                {"script": UNLOCK, "args": [unlock_uri]})["value"]
            browser.call("Marionette:SetContext", {"value": "content"})
            print("trr.mode\t%s" % mode, flush=True)
        except RuntimeError as error:
            print("trr.mode\tERROR " + " ".join(str(error).split()), flush=True)
    for url in urls:
        try:
            browser.call("WebDriver:Navigate", {"url": url})
            title = browser.call("WebDriver:GetTitle", {})["value"]
            text = browser.call("WebDriver:ExecuteScript",
                                {"script": "return document.body ? document.body.innerText : ''",
                                 "args": []})["value"]
            print(title + "\t" + " ".join(str(text).split()), flush=True)
        except RuntimeError as error:
            print("ERROR\t" + " ".join(str(error).split()), flush=True)
    try:
        browser.call("Marionette:Quit", {"flags": ["eForceQuit"]})
    except (RuntimeError, OSError, ValueError):
        pass


def firefox_prefs(mode, doh="https://127.0.0.2:8443/dns-query"):
    prefs = {
        "network.trr.mode": int(mode),
        "network.trr.uri": doh,
        "network.trr.custom_uri": doh,
        "marionette.port": 2828,
        "browser.shell.checkDefaultBrowser": False,
        "browser.startup.homepage_override.mstone": "ignore",
        "datareporting.policy.dataSubmissionEnabled": False,
        "app.update.disabledForTesting": True,
        "network.captive-portal-service.enabled": False,
        "network.connectivity-service.enabled": False,
    }
    for name, value in prefs.items():
        print("user_pref(%s, %s);" % (json.dumps(name), json.dumps(value)))


def real_site(address, folder, certificate, key):
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    server = http.server.ThreadingHTTPServer((address, 443), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


if sys.argv[1] == "firefox-read":
    firefox_read(int(sys.argv[2]), sys.argv[3:])
elif sys.argv[1] == "firefox-unlock-read":
    firefox_read(int(sys.argv[2]), sys.argv[4:], unlock_uri=sys.argv[3])
elif sys.argv[1] == "firefox-prefs":
    firefox_prefs(*sys.argv[2:4])
elif sys.argv[1] == "real-site":
    real_site(*sys.argv[2:6])
else:
    sys.exit("usage: browser-peers.py firefox-read|firefox-unlock-read|firefox-prefs|real-site ...")
