#!/bin/bash
# Conflict rounds with a real sync engine: two Syncthing instances on this
# machine (127.0.0.1 only; global and local discovery, relays, NAT traversal,
# usage reports and upgrades off), each with a private home, share a folder
# with a data file. Each round both sides change the file with quillbox-cli
# while the two cannot reach each other, so that Syncthing makes a conflict
# copy when they meet again; then one side (in turn) folds the copy back with
# `quillbox-cli merge` and deletes it, and the result is checked against what
# both sides did.
#
# Figures printed at the end:
#   rounds            conflict rounds run (a round without a conflict copy is
#                     counted apart and not judged)
#   edits in place    edits of a note by one side (or by both alike) that are
#                     in that note afterwards, of all such edits
#   stale conflicts   conflict entries made for a note that not both sides
#                     changed differently
#   deletions undone  notes deleted by one side, untouched by the other, that
#                     are back afterwards
#   texts lost        texts written by either side that are nowhere in the
#                     file afterwards
#
# Usage: scripts/syncthing-conflicts.sh [ROUNDS] [BUILD_DIR]
# Needs the Debian package syncthing (installed with apt-get when missing)
# and python3. Not part of the test command: it takes about a minute per ten
# rounds.
set -euo pipefail

ROUNDS=${1:-20}
HERE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${2:-$HERE/build}
CLI=$BUILD/bin/quillbox-cli
[ -x "$CLI" ] || { echo "quillbox-cli not found in $BUILD/bin (build first)" >&2; exit 1; }
if ! command -v syncthing >/dev/null; then
    apt-get install -y syncthing >/dev/null
fi

WORK=$(mktemp -d /tmp/qbx-syncthing-XXXXXX)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

export STNODEFAULTFOLDER=1 STNOUPGRADE=1
for side in a b; do
    mkdir -p "$WORK/$side/home" "$WORK/$side/share"
    syncthing generate --home="$WORK/$side/st" --no-default-folder --skip-port-probing \
        >/dev/null 2>&1
done

python3 - "$WORK" "$CLI" "$ROUNDS" <<'EOF'
import json, os, random, re, subprocess, sys, time, urllib.request
import xml.etree.ElementTree as ET

work, cli, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
PW = "Geheim-Sync-1"
FOLDER = "qbx"
NAME = "notizen.qbx"
PORTS = {"a": (48384, 42001), "b": (48385, 42002)}
rng = random.Random(29)

def device_id(side):
    return subprocess.run(["syncthing", "serve", "--home=%s/%s/st" % (work, side),
                           "--device-id"], capture_output=True, text=True,
                          check=True).stdout.strip()

ids = {s: device_id(s) for s in "ab"}
keys = {}

def configure(side):
    other = "b" if side == "a" else "a"
    path = "%s/%s/st/config.xml" % (work, side)
    tree = ET.parse(path)
    root = tree.getroot()
    gui = root.find("gui")
    gui.find("address").text = "127.0.0.1:%d" % PORTS[side][0]
    keys[side] = gui.find("apikey").text
    opts = root.find("options")
    for tag, value in {"listenAddress": "tcp://127.0.0.1:%d" % PORTS[side][1],
                       "globalAnnounceEnabled": "false", "localAnnounceEnabled": "false",
                       "relaysEnabled": "false", "natEnabled": "false",
                       "startBrowser": "false", "urAccepted": "-1",
                       "autoUpgradeIntervalH": "0", "crashReportingEnabled": "false",
                       "reconnectionIntervalS": "1"}.items():
        opts.find(tag).text = value
    for dev in root.findall("device"):
        dev.find("address").text = "tcp://127.0.0.1:%d" % PORTS[side][1]
    dev = ET.SubElement(root, "device", id=ids[other], name=other, compression="metadata",
                        introducer="false")
    ET.SubElement(dev, "address").text = "tcp://127.0.0.1:%d" % PORTS[other][1]
    folder = ET.Element("folder", id=FOLDER, label=FOLDER, path="%s/%s/share" % (work, side),
                        type="sendreceive", rescanIntervalS="3600", fsWatcherEnabled="true",
                        fsWatcherDelayS="1", ignorePerms="false", autoNormalize="true")
    for d in ids.values():
        ET.SubElement(folder, "device", id=d)
    # A folder written by hand has no defaults: 0 would keep no conflict copy.
    ET.SubElement(folder, "maxConflicts").text = "10"
    root.insert(0, folder)
    tree.write(path)
    # The lock file is the lock's business, not the merge's: not synced here.
    with open("%s/%s/share/.stignore" % (work, side), "w") as f:
        f.write("(?d).*.lock\n")

for s in "ab":
    configure(s)

procs = {}
for s in "ab":
    log = open("%s/%s/syncthing.log" % (work, s), "w")
    procs[s] = subprocess.Popen(["syncthing", "serve", "--home=%s/%s/st" % (work, s),
                                 "--no-browser", "--no-restart"],
                                stdout=log, stderr=subprocess.STDOUT)

def rest(side, method, path):
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (PORTS[side][0], path),
                                 method=method, headers={"X-API-Key": keys[side]})
    with urllib.request.urlopen(req, timeout=60) as r:
        body = r.read()
    return json.loads(body) if body.strip().startswith(b"{") else None

def note(text):
    if os.environ.get("QBX_VERBOSE"):
        print("%s %s" % (time.strftime("%H:%M:%S"), text), file=sys.stderr)

def wait_for(what, test, timeout=120):
    note("waiting for " + what)
    end = time.time() + timeout
    while time.time() < end:
        try:
            if test():
                return
        except Exception:
            pass
        time.sleep(0.3)
    raise SystemExit("timed out waiting for " + what)

for s in "ab":
    wait_for("syncthing " + s, lambda s=s: rest(s, "GET", "/rest/system/ping") is not None)

def env(side):
    e = dict(os.environ)
    home = "%s/%s/home" % (work, side)
    e.update(HOME=home, XDG_STATE_HOME=home + "/state", XDG_CONFIG_HOME=home + "/config",
             XDG_RUNTIME_DIR=home + "/run", XDG_DATA_HOME=home + "/data")
    os.makedirs(home + "/run", mode=0o700, exist_ok=True)
    return e

def qcli(side, args, text=""):
    r = subprocess.run([cli, args[0], "--password-stdin"] + args[1:],
                       input=(PW + "\n" + text).encode(), capture_output=True, env=env(side))
    if r.returncode != 0:
        raise SystemExit("quillbox-cli %s failed: %s" % (" ".join(args), r.stderr.decode()))
    return r

def data(side):
    return "%s/%s/share/%s" % (work, side, NAME)

def entries(side):
    out = qcli(side, ["export", data(side)]).stdout.decode().replace("\r\n", "\n")
    result, name, lines = {}, None, []
    for line in out.split("\n"):
        m = re.match(r"^ *\[([^\]]*)\]", line)
        if m:
            if name is not None:
                result[name] = "\n".join(lines).strip()
            name, lines = m.group(1), []
        elif name is not None:
            lines.append(line)
    if name is not None:
        result[name] = "\n".join(lines).strip()
    return result

def listing(side):
    return sorted(n for n in os.listdir("%s/%s/share" % (work, side))
                  if not n.startswith(".st") and not n.startswith(".syncthing") and
                  not n.endswith(".lock") and not n.endswith(".tmp"))

def copies(side):
    return [n for n in listing(side) if "sync-conflict" in n]

def same_on_both():
    if listing("a") != listing("b"):
        return False
    for n in listing("a"):
        with open("%s/a/share/%s" % (work, n), "rb") as fa, \
             open("%s/b/share/%s" % (work, n), "rb") as fb:
            if fa.read() != fb.read():
                return False
    return True

def scan(side):
    rest(side, "POST", "/rest/db/scan?folder=" + FOLDER)

def settle(what, test=lambda: True):
    def done():
        for s in "ab":
            scan(s)
        return same_on_both() and test()
    wait_for(what, done)
    time.sleep(1)
    wait_for(what, done)

# The start: 30 notes, made on a, brought to b.
notes = ["Notiz %02d" % i for i in range(1, 31)]
with open(work + "/start.txt", "w") as f:
    f.write("\r\n\r\n".join("[%s]\r\nText %s am Anfang" % (n, n[-2:]) for n in notes))
qcli("a", ["import", work + "/start.txt", data("a")])
settle("the start", lambda: NAME in listing("b"))

stats = dict(rounds=0, no_conflict=0, edits=0, in_place=0, stale=0, deleted=0, undone=0,
             texts=0, lost=0)
seq = 0
for rnd in range(1, rounds + 1):
    before = entries("a")
    plain = [n for n in before if "(Konflikt" not in n]
    for s, o in (("a", "b"), ("b", "a")):
        rest(s, "POST", "/rest/system/pause?device=" + ids[o])
    wait_for("the pause", lambda: not any(
        c.get("connected") for s in "ab"
        for c in rest(s, "GET", "/rest/system/connections")["connections"].values()))
    # What each side does: a note edited by it alone, one edited by both
    # (every other round alike, else differently), a note deleted, a note
    # added; every third round one side deletes what the other edits.
    rng.shuffle(plain)
    own_a, own_b, both, del_a, del_b, del_edit = plain[:6]
    did = {"a": {}, "b": {}}
    gone = {"a": set(), "b": set()}
    for s, own, dele in (("a", own_a, del_a), ("b", own_b, del_b)):
        seq += 1
        did[s][own] = "Runde %d, %s allein (%d)" % (rnd, s, seq)
        did[s][both] = ("Runde %d, beide gleich" % rnd if rnd % 2 == 0
                        else "Runde %d, %s anders (%d)" % (rnd, s, seq))
        gone[s].add(dele)
        did[s]["Neu %d %s" % (rnd, s)] = "Runde %d, neu auf %s" % (rnd, s)
    if rnd % 3 == 0:
        did["a"][del_edit] = "Runde %d, a ändert, b löscht" % rnd
        gone["b"].add(del_edit)
    note("round %d: changes" % rnd)
    for s in "ab":
        for n, t in did[s].items():
            qcli(s, ["edit" if n in before else "add", data(s), n], t)
        for n in gone[s]:
            qcli(s, ["rm", data(s), n])
    # Both sides' changes are indexed before the sides meet again: a change
    # the sync engine has not seen is no conflict to it.
    time.sleep(2)
    for s in "ab":
        scan(s)
    for s, o in (("a", "b"), ("b", "a")):
        rest(s, "POST", "/rest/system/resume?device=" + ids[o])
    try:
        settle("the conflict copy", lambda: copies("a") and copies("b"))
    except SystemExit:
        stats["no_conflict"] += 1
        settle("the round without a conflict")
        continue
    # One side folds the copy back, in turn, and deletes it.
    side = "a" if rnd % 2 else "b"
    for c in copies(side):
        path = "%s/%s/share/%s" % (work, side, c)
        if c.endswith(".qbx"):
            qcli(side, ["merge", data(side), path])
        os.remove(path)
    settle("the merge", lambda: not copies("a") and not copies("b"))

    after = entries("a")
    stats["rounds"] += 1
    conflicts_before = {n for n in before if "(Konflikt" in n}
    new_conflicts = {n: t for n, t in after.items()
                     if "(Konflikt" in n and n not in conflicts_before}
    differently = {n for n in did["a"] if n in did["b"] and did["a"][n] != did["b"][n]}
    for n in new_conflicts:
        if n.split(" (Konflikt")[0] not in differently:
            stats["stale"] += 1
    for s, o in (("a", "b"), ("b", "a")):
        for n, t in did[s].items():
            if n in differently:
                continue
            stats["edits"] += 1
            if after.get(n) == t:
                stats["in_place"] += 1
        for n in gone[s]:
            if n in did[o]:
                continue
            stats["deleted"] += 1
            if n in after:
                stats["undone"] += 1
    for n in differently:
        stats["edits"] += 2
        texts = {did["a"][n], did["b"][n]}
        kept = {after.get(n)} | {t for c, t in new_conflicts.items()
                                 if c.startswith(n + " (Konflikt")}
        stats["in_place"] += 2 if texts <= kept and after.get(n) in texts else 0
    everything = set(after.values())
    for s in "ab":
        for t in did[s].values():
            stats["texts"] += 1
            if t not in everything:
                stats["lost"] += 1
    print("round %d: %s" % (rnd, json.dumps(stats)), file=sys.stderr)

print("rounds:           %d (and %d without a conflict copy)" % (stats["rounds"],
                                                                 stats["no_conflict"]))
print("edits in place:   %d of %d" % (stats["in_place"], stats["edits"]))
print("stale conflicts:  %d" % stats["stale"])
print("deletions undone: %d of %d" % (stats["undone"], stats["deleted"]))
print("texts lost:       %d of %d" % (stats["lost"], stats["texts"]))
for p in procs.values():
    p.terminate()
for p in procs.values():
    p.wait(timeout=30)
EOF
