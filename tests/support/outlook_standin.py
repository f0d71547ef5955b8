#!/usr/bin/env python3
"""A stand-in for Windows PowerShell running the Outlook export script, for machines without
Outlook. It takes the same command line (-NoProfile ... -File <script> -Mode ... -Pst ...), checks
the script file the program wrote (a UTF-8 byte-order mark, then the script), and speaks the
script's protocol from a fixture mailbox.

Environment:
  TOLVI_STANDIN_MAILBOX   the mailbox: {"stores": [{"id", "name", "file", "email", "open",
                          "folders": [{"id", "path", "name", "role", "items": [...]}]}]}; an item
                          holds the message file's keys, and may hold "class" (43 when missing),
                          "time": false (no time at all), "fail": "text", and attachments as
                          {"name", "content" (text), "cid", "type", "fail"}
  TOLVI_STANDIN_SCENARIO  ok (default), no_outlook, pst_refused, store_missing, crash, garbage,
                          bad_utf8 (a bad byte in a folder's name, and bad lines), long_error,
                          long_stderr, slow, ignore_stop
  TOLVI_STANDIN_LOG       a file each run appends what it did to (one line each)
"""
import json
import os
import re
import sys
import time

args = sys.argv[1:]
scenario = os.environ.get("TOLVI_STANDIN_SCENARIO", "ok")
log_path = os.environ.get("TOLVI_STANDIN_LOG", "")
out = sys.stdout.buffer


def log(text):
    if log_path:
        with open(log_path, "a", encoding="utf-8") as f:
            f.write(text + "\n")


def emit(event):
    line = json.dumps(event, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    if scenario == "bad_utf8" and event.get("type") == "store":
        line = line.replace(b"Projeler", b"Proje\xffler")  # one bad byte inside a store's line
    out.write(line + b"\n")
    out.flush()
    if scenario == "garbage":
        out.write(b"WARNING: not an event\n  \n[1,2]\n{broken\n\"text\"\n")
        out.flush()
    if scenario == "bad_utf8":
        out.write(b'{"type":"progress","done":\xff\xfe,"folder":"\xc3"}\n' + b"\x80\x81" * 40000 + b"\n")
        out.flush()


def option(name, default=""):
    for i, a in enumerate(args):
        if a.lower() == "-" + name.lower() and i + 1 < len(args):
            return args[i + 1]
    return default


def fail(code, text):
    sys.stderr.write(text + "\n")
    sys.exit(code)


expected = ["-NoProfile", "-NonInteractive", "-InputFormat", "None", "-ExecutionPolicy", "Bypass", "-File"]
if args[:7] != expected or len(args) < 8:
    fail(9, "unexpected command line: %r" % args)
with open(args[7], "rb") as f:
    script = f.read()
if not script.startswith(b"\xef\xbb\xbf") or b"param(" not in script:
    fail(9, "the script file is not UTF-8 with a byte-order mark")
mode = option("Mode", "list")
if mode not in ("list", "export", "detach"):
    fail(1, "Cannot validate argument on parameter 'Mode'.")
log("run " + json.dumps(args[8:], ensure_ascii=False))

if scenario == "long_error":
    emit({"type": "error", "code": "com_failure", "message": "Ç" * 5000})
    sys.exit(5)
if scenario == "long_stderr":
    fail(1, "At line:1 char:1 " + "x" * 20000)

if scenario == "no_outlook":
    emit({"type": "error", "code": "no_outlook", "message": "Class not registered"})
    sys.exit(2)

with open(os.environ["TOLVI_STANDIN_MAILBOX"], encoding="utf-8") as f:
    mailbox = json.load(f)
stores = mailbox["stores"]

if mode == "detach":
    log("detach " + option("StoreId"))
    emit({"type": "detached"})
    sys.exit(0)

pst = option("Pst")
pst_store = None
attached = None
if pst:
    if scenario == "pst_refused":
        emit({"type": "error", "code": "pst_open", "message": "The file is in use."})
        sys.exit(3)
    for s in stores:
        if s.get("file") == pst:
            pst_store = s
    if pst_store is None:
        pst_store = {"id": "pst:" + pst, "name": os.path.basename(pst), "file": pst, "folders": []}
        stores = stores + [pst_store]
    if not pst_store.get("open"):
        attached = pst_store["id"]
        log("attach " + attached)
        emit({"type": "attached", "id": attached})


def clean_up():
    if attached:
        log("detach " + attached)
        emit({"type": "detached"})


def safe_name(name):
    name = re.sub(r'[\x00-\x1f"<>|:*?\\/]', "_", name)
    if len(name) > 80:
        name = name[-80:]
    return name or "ek"


try:
    if mode == "list":
        for s in ([pst_store] if pst_store else stores):
            folders = [{"id": f["id"], "path": f["path"], "name": f.get("name", f["path"].split("/")[-1]),
                        "count": f.get("count", len(f.get("items", []))), "role": f.get("role", "other")}
                       for f in s.get("folders", []) if f.get("mail", True)]
            emit({"type": "store", "id": s["id"], "name": s["name"], "file": s.get("file", ""),
                  "email": s.get("email", ""), "folders": folders})
        emit({"type": "done"})
    else:
        out_dir = option("OutDir")
        os.makedirs(os.path.join(out_dir, "att"), exist_ok=True)
        stop_file = os.path.join(out_dir, "stop")
        if scenario == "store_missing":
            emit({"type": "error", "code": "store_missing", "message": "store not found"})
            sys.exit(4)
        target = None
        for s in stores:
            if s["id"] == option("StoreId"):
                target = s
        target = target or pst_store
        if target is None:
            emit({"type": "error", "code": "store_missing", "message": "store not found"})
            sys.exit(4)
        ids = [i for i in option("FolderIds").split(",") if i]
        by_id = {f["id"]: f for f in target.get("folders", [])}
        queue = []
        for i in ids:
            if i in by_id:
                queue.append(by_id[i])
            else:
                emit({"type": "skip", "reason": "folder not found"})
        total = sum(len(f.get("items", [])) for f in queue)
        n = done = skipped = 0
        stopped = False
        for folder in queue:
            for item in folder.get("items", []):
                done += 1
                if os.path.exists(stop_file) and scenario != "ignore_stop":
                    stopped = True
                    break
                if scenario in ("slow", "ignore_stop"):
                    time.sleep(0.05)
                if done % 25 == 0:
                    emit({"type": "progress", "done": done, "total": total, "folder": folder.get("name", "")})
                if scenario == "crash" and done == 2:
                    sys.stderr.write("Unexpected failure in COM\n")
                    sys.stderr.flush()
                    os._exit(1)
                if item.get("class", 43) != 43:
                    continue
                if item.get("time") is False or item.get("fail"):
                    n += 1
                    skipped += 1
                    emit({"type": "skip", "reason": item.get("fail", "item has no time")})
                    continue
                n += 1
                message = {k: item.get(k, d) for k, d in (
                    ("subject", ""), ("fromName", ""), ("fromEmail", ""), ("to", []), ("cc", []),
                    ("date", "2024-03-01T10:00:00.0000000Z"), ("unread", False), ("flagged", False),
                    ("html", ""), ("text", ""), ("messageId", ""), ("inReplyTo", ""))}
                message["folder"] = folder["id"]
                attachments = []
                for i, a in enumerate(item.get("attachments", []), start=1):
                    if a.get("fail"):
                        emit({"type": "skip", "reason": "attachment: " + a["fail"]})
                        break
                    if a.get("type") == 6:
                        continue
                    name = a.get("name", "")
                    file = a.get("file") or "m%d-%d-%s" % (n, i, safe_name(name))
                    if "content" in a:
                        with open(os.path.join(out_dir, "att", safe_name(file)), "wb") as f:
                            f.write(a["content"].encode("utf-8"))
                    cid = a.get("cid", "")
                    attachments.append({"file": file, "name": name, "size": len(a.get("content", "")),
                                        "cid": cid, "inline": bool(cid) and ("cid:" + cid) in message["html"]})
                message["attachments"] = attachments
                with open(os.path.join(out_dir, "m%d.json" % n), "w", encoding="utf-8") as f:
                    json.dump(message, f, ensure_ascii=False, separators=(",", ":"))
            if stopped:
                break
        if scenario == "ignore_stop":
            while True:
                time.sleep(0.05)
        emit({"type": "done", "count": n, "skipped": skipped, "stopped": stopped})
finally:
    clean_up()
sys.exit(0)
