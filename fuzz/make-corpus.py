#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into fuzz/corpus/<target>/: small real samples of each
input, laid out by hand from the formats (project file, settings file, program texts, catalog
slot pages, LAN packets, programmer socket frames). Deterministic; run again after a format
changes: python3 fuzz/make-corpus.py"""

import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent
SAMPLES = ROOT.parent / "samples"


def put(target, name, data):
    d = ROOT / "corpus" / target
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(data)


def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def chunk(b):
    return le16(len(b)) + b


# --- project file ---------------------------------------------------------------------------
def entry(cat, prog, name, binary=None, text=None, need=1):
    code = name.encode("cp1251")[:128]
    indic = (code[:16] + b" " * 16)[:16] + b"\0"
    rec = le32(175) + le32(cat) + le16(prog) + le32(len(binary or b"")) + le32(sum(binary or b""))
    rec += indic + code + b"\0" * (129 - len(code)) + struct.pack("<d", 45000.5)
    rec += bytes([need, binary is not None, text is not None])
    if binary is not None:
        rec += binary
    if text is not None:
        units = (text + "\0").encode("utf-16-le")
        rec += le32(len(units)) + units
    return rec


def project(entries, device=2, need=1, proc=0, hexview=0):
    head = b"ZL_V" + le32(0x01010700) + le32(14) + le32(device + 1) + bytes([need])
    head += le32(proc + 1) + bytes([hexview])
    return head + le32(len(entries)) + b"".join(entries) + le32(0)


def sample(rel):
    return (SAMPLES / rel).read_bytes()


def sample_text(rel):
    return sample(rel).decode("utf-8").replace("\r\n", "\n").replace("\n", "\r\n")


projects = {
    "empty": project([]),
    "texts-2c42": project([entry(0, 1, "FLANGE", text=sample_text("2c42/flange.txt")),
                           entry(1, 2, "SHAFT", text=sample_text("2c42/shaft.txt"))]),
    "nc31-binary": project([entry(0, 7, "Втулка", binary=bytes(range(64)), need=0)], proc=1),
    "both-blocks": project([entry(3, 9, "PLATE", binary=b"\x01\x02\x03",
                                  text=sample_text("vz/plate.txt"))], hexview=1),
}
for name, content in projects.items():
    put("project_file", name + ".raw", content)
    put("project_file", name + ".zvp", zlib.compress(content, 6))

# --- settings file --------------------------------------------------------------------------
settings = ("[Window]\nLeft=10\nTop=20\nWidth=800\nHeight=600\n\n\n[Device]\nCurrent device=1\n"
            "Processing=1\nProcessor=0\nTimeout=3\nNC-31 Merge=0\n2C42 Fix Prog Num=1\n"
            "2C42 del spaces=1\n2C42 del empty strings=1\n2C42 VZ_20x=0\n\n\n[Editor]\nAction=0\n"
            "\n\n[NetDevice]\nNum=2\nIP1=10.0.0.7\nname1=Токарный\nIP2=192.168.0.10\n"
            "name2=device_2\n")
put("settings_file", "fresh.ini", settings.encode("utf-8"))
put("settings_file", "windows.ini", settings.replace("\n", "\r\n").encode("cp1251"))
put("settings_file", "bom.ini", b"\xef\xbb\xbf" + settings.encode("utf-8"))

# --- text files -----------------------------------------------------------------------------
for rel in ["2c42/flange.txt", "nc31/bushing.txt", "vz/plate.txt"]:
    text = sample(rel)
    stem = rel.replace("/", "-")
    put("decode_text", stem, text)
    put("decode_text", stem + ".cp1251", text.decode("utf-8").encode("cp1251", "replace"))
put("decode_text", "utf8-bom.txt", b"\xef\xbb\xbf" + "N1 G01 (ТЕКСТ)\r\n".encode("utf-8"))
put("decode_text", "utf16le-bom.txt", b"\xff\xfe" + "N1 G01 (ТЕКСТ)\r\n".encode("utf-16-le"))


# --- catalog slot pages ---------------------------------------------------------------------
def slot(prog, first, last, last_bytes, name, fmt=2, need=True, date=45000.5):
    code = name.encode("cp1251")[:128]
    page = bytearray(b"\xff" * 256)
    page[0] = 0
    page[1:3] = le16(prog)
    page[3:5] = le16(first)
    page[5:7] = le16(last)
    page[7:9] = le16(last_bytes)
    page[9:13] = le32(0x1234)
    page[13:29] = (code[:16] + b" " * 16)[:16]
    page[29:157] = code + b"\0" * (128 - len(code))
    page[157] = fmt
    page[222:230] = struct.pack("<d", date)
    page[230] = 0xFF if need else 0xFE
    return bytes(page)


put("catalog_slot", "brelk-slot0", b"\x9c" + le16(100) + le16(0) + slot(1, 104, 105, 36, "FLANGE"))
put("catalog_slot", "vostal-slot5", b"\xac" + le16(100) + le16(5) +
    slot(12, 110, 110, 300, "Втулка", need=False))
put("catalog_slot", "grendt-old-format", b"\xbc" + le16(987) + le16(140) +
    slot(3, 1500, 1502, 0, "", fmt=0))
put("catalog_slot", "free-slot", b"\x9c" + le16(100) + le16(7) + b"\xff" * 256)


# --- LAN packets ----------------------------------------------------------------------------
def packet(msg_type, cmd_type, msg_id, data=b""):
    size = 12 + len(data)
    head = bytes([msg_type, cmd_type]) + le16(size) + le32(msg_id) + le32(0)
    body = head + data
    c = 0
    for b in body:
        c = (((c << 1) | (c >> 31)) + b) & 0xFFFFFFFF
    body = head[:8] + le32(c) + data
    return body + b"\0" * max(0, 64 - len(body))


STAMP = 1 | 8  # the link's own sequence number and a filled-in checksum
config_reply = packet(1, 60, 0, bytes([1, 0, 0x9C]))
put("lan_reply", "command-reply", b"\x00" + le16(3) + bytes([STAMP]) + chunk(config_reply))
put("lan_reply", "data-reply", b"\x01" + le16(256) + bytes([STAMP]) +
    chunk(packet(2, 61, 0, bytes(range(256)))))
put("lan_reply", "stale-then-good", b"\x01" + le16(16) + bytes([1 | 2 | 8]) +
    chunk(packet(2, 61, 0, b"\xaa" * 16)) + bytes([STAMP]) + chunk(packet(2, 61, 0, b"\x55" * 16)))
put("lan_reply", "refused", b"\x00" + le16(3) + bytes([STAMP]) + chunk(packet(1, 0xFF, 0)))
put("lan_reply", "set-data-ack", b"\x02" + le16(264) + bytes([STAMP]) + chunk(packet(1, 0, 0)))


def request(msg_type, cmd_type, data=b""):
    return bytes([0]) + chunk(bytes([msg_type, cmd_type]) + data)


def module_op(com_id, args=b""):
    block = bytearray(16)
    block[0] = com_id
    block[3:3 + len(args)] = args
    return request(1, 60, bytes(block))


take_smp = request(1, 63, le32(1) + le32(1000))
put("lan_controller", "version", request(1, 2))
put("lan_controller", "take-and-config", take_smp + module_op(1) + request(1, 63, le32(0) + le32(0)))
put("lan_controller", "read-catalog", take_smp + module_op(2, le16(264)) + module_op(5, b"\0\0\0") +
    request(1, 61, le32(256)) + module_op(9))
put("lan_controller", "write-page", take_smp + module_op(7, le16(0) + le16(1)) +
    module_op(4, b"\0\0\0") + request(2, 0, b"\x11" * 264) + module_op(9))
put("lan_controller", "two-parties", take_smp + bytes([2]) + chunk(bytes([1, 63]) + le32(1) +
                                                                    le32(1000)))


# --- programmer socket ----------------------------------------------------------------------
def frame(op, payload=b""):
    return bytes([op]) + chunk(payload)


hello = frame(0x01, b"ZLVUSB\x01")
comand = bytearray(16)
comand[0] = 1
put("usb_face", "hello-config-close", b"\x00" + hello + frame(0x02) + frame(0x0C))
put("usb_face", "read-page", b"\x00" + hello + frame(0x06, b"\0" + le16(264)) +
    frame(0x03, b"\0" + le32(0)) + frame(0x07, le32(264)) + frame(0x0A) + frame(0x0C))
put("usb_face", "write-page", b"\x00" + hello + frame(0x06, b"\0" + le16(264)) +
    frame(0x05, b"\0" + le16(0) + le16(1)) + frame(0x04, b"\0" + le32(0)) +
    frame(0x08, b"\x22" * 264) + frame(0x0A) + frame(0x0D))
put("usb_face", "identify", b"\x00" + hello + frame(0x09, bytes(comand)) + frame(0x07, le32(64)))
put("usb_face", "loader-record", b"\x04" + hello + frame(0x09, bytes([21]) + bytes(15)) +
    frame(0x08, b"\x00\x04" + b"\x01\x02\x03\x04") + frame(0x0C))
put("usb_face", "raw-stream", b"\x01" + bytes([0x01]) + le32(7) + b"ZLVUSB\x01" + bytes([0x42]) +
    le32(0))


def reply(op, status, payload=b""):
    return bytes([op | 0x80, status]) + le32(len(payload)) + payload


put("usb_wire", "config", bytes([0x02]) + chunk(b"") + reply(0x02, 0, bytes([0x9C, 215, 1])))
put("usb_wire", "read", bytes([0x07]) + chunk(le32(16)) + reply(0x07, 0, bytes(range(16))))
put("usb_wire", "refused", bytes([0x03]) + chunk(b"\0" + le32(5)) + reply(0x03, 1))
put("usb_wire", "short", bytes([0x07]) + chunk(le32(16)) + reply(0x07, 0, bytes(range(16)))[:10])


# --- a later start's request to the running copy ---------------------------------------------
def open_request(path):
    b = path.encode("utf-8")
    return b"open %d\n" % len(b) + b


put("instance_request", "raise", b"raise\n")
put("instance_request", "open", open_request("/tmp/a b\nc.zvp"))
put("instance_request", "cyrillic", open_request("/tmp/Д.zvp"))
