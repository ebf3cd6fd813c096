#!/usr/bin/python3
"""Derives the bridge contract from the interface description.

Both halves of the bridge, the engine's C entries and the application's bindings, are written by hand
against interface.json. This script turns that description into what the two halves must agree on:

  --header   the contract header: the contract version, one u16 checksum per interface item (the
             constructor, the free functions, the object methods and the callback methods) and an
             X-macro listing them, included by the engine and by the application;
  --version-script
             the linker version script of the engine's shared library: its C entries, the contract
             version and the checksum functions are exported, everything else stays local.

An item's checksum is the first two bytes of the SHA-256 of its signature text: namespace, kind, owner,
name, whether it is asynchronous, its arguments' names and types, its result and its declared error,
with records and errors spelled out field by field. Documentation texts are not part of it, so a
changed doc text keeps every checksum while a renamed argument changes its own item's checksum only.
Files are rewritten only when their content changes.
"""

import argparse
import hashlib
import json
import re
import sys

PLAIN_TYPES = {"bool", "u8", "i8", "i32", "u32", "u64", "string", "bytes", "void"}
C_TYPES = {"u64": "uint64_t", "u32": "uint32_t", "u16": "uint16_t", "i8": "int8_t", "void": "void",
           "BridgeBuffer": "BridgeBuffer", "BridgeLentBytes": "BridgeLentBytes",
           "BridgeContinuation": "BridgeContinuation",
           "SongProviderCallbacks*": "const SongProviderCallbacks *",
           "TransferProgressCallbacks*": "const TransferProgressCallbacks *"}
NAME = re.compile(r"^[a-z][a-z0-9_]*$")


class Description:
    def __init__(self, data):
        self.data = data
        self.namespace = data["namespace"]
        self.records = {r["name"]: r for r in data.get("records", [])}
        self.errors = {e["name"]: e for e in data.get("errors", [])}
        self.objects = {o["name"]: o for o in data.get("objects", [])}
        self.callbacks = {c["name"]: c for c in data.get("callback_interfaces", [])}

    @staticmethod
    def check_fields(fields, owner):
        for field in fields:
            if not NAME.match(field["name"]):
                raise ValueError(f"bad field name {field['name']!r} of {owner}")

    def type_text(self, type_name, seen=()):
        """The type as it enters a signature: records and errors with their fields."""
        generic = re.fullmatch(r"(optional|sequence)<(.+)>", type_name)
        if generic:
            return f"{generic.group(1)}<{self.type_text(generic.group(2), seen)}>"
        if type_name in PLAIN_TYPES:
            return type_name
        if type_name in seen:
            raise ValueError(f"type {type_name} contains itself")
        if type_name in self.records:
            self.check_fields(self.records[type_name]["fields"], type_name)
            fields = ",".join(f"{f['name']}:{self.type_text(f['type'], seen + (type_name,))}"
                              for f in self.records[type_name]["fields"])
            return f"record {type_name}{{{fields}}}"
        if type_name in self.errors:
            for variant in self.errors[type_name]["variants"]:
                self.check_fields(variant["fields"], type_name)
            variants = "|".join(
                v["name"] + "(" + ",".join(f"{f['name']}:{self.type_text(f['type'], seen + (type_name,))}"
                                           for f in v["fields"]) + ")"
                for v in self.errors[type_name]["variants"])
            return f"error {type_name}{{{variants}}}"
        if type_name in self.objects:
            return f"object {type_name}"
        if type_name in self.callbacks:
            return f"callback {type_name}"
        raise ValueError(f"unknown type {type_name!r}")

    def items(self):
        """(checksum function name, signature text) of every interface item, in a fixed order."""
        found = []

        def add(kind, owner, item, name_kind):
            if not NAME.match(item["name"]):
                raise ValueError(f"bad item name {item['name']!r}")
            for arg in item.get("args", []):
                if not NAME.match(arg["name"]):
                    raise ValueError(f"bad argument name {arg['name']!r} of {item['name']}")
            args = ",".join(f"{a['name']}:{self.type_text(a['type'])}" for a in item.get("args", []))
            throws = item.get("throws")
            signature = (f"{self.namespace} {kind} {owner or '-'}::{item['name']}"
                         f"{' async' if item.get('async') else ''}({args})"
                         f" -> {self.type_text(item.get('result', 'void'))}"
                         f"{' throws ' + self.type_text(throws) if throws else ''}")
            owner_part = f"{owner.lower()}_" if owner else ""
            found.append((f"{self.namespace}_checksum_{name_kind}_{owner_part}{item['name']}", signature))

        for obj in self.data.get("objects", []):
            for item in obj.get("constructors", []):
                add("constructor", obj["name"], item, "constructor")
            for item in obj.get("methods", []):
                add("method", obj["name"], item, "method")
        for interface in self.data.get("callback_interfaces", []):
            for item in interface.get("methods", []):
                add("callback method", interface["name"], item, "method")
        for item in self.data.get("functions", []):
            add("function", None, item, "func")
        names = [name for name, _ in found]
        if len(set(names)) != len(names):
            raise ValueError("two items share a checksum name")
        return sorted(found)

    def entries(self):
        for entry in self.data.get("entries", []):
            for arg in entry.get("args", []):
                if arg["type"] not in C_TYPES:
                    raise ValueError(f"unknown C type {arg['type']!r} in {entry['name']}")
            if entry.get("result", "void") not in C_TYPES:
                raise ValueError(f"unknown C type {entry['result']!r} in {entry['name']}")
        return [entry["name"] for entry in self.data.get("entries", [])]


def checksum(signature):
    digest = hashlib.sha256(signature.encode("utf-8")).digest()
    return digest[0] << 8 | digest[1]


def header_text(description):
    version = int(description.data["contract_version"])
    lines = [
        "/* Made from sync-engine/bridge/interface.json by sync-engine/bridge/contract.py; do not edit. */",
        "#ifndef HARMOLADE_SYNC_CONTRACT_H",
        "#define HARMOLADE_SYNC_CONTRACT_H",
        "",
        f"#define HARMOLADE_SYNC_CONTRACT_VERSION {version}u",
        "",
    ]
    items = description.items()
    for name, signature in items:
        lines.append(f"/* {signature} */")
        lines.append(f"#define {name.upper()} 0x{checksum(signature):04x}u")
    lines.append("")
    lines.append("/* X(checksum function, its value) for every interface item. */")
    lines.append("#define HARMOLADE_SYNC_CHECKSUMS(X) \\")
    lines.extend(f"    X({name}, {name.upper()}) \\" for name, _ in items)
    lines.append("")
    lines.append("")
    lines.append("#endif")
    return "\n".join(lines) + "\n"


def version_script_text(description):
    names = description.entries() + [name for name, _ in description.items()]
    if len(set(names)) != len(names):
        raise ValueError("an exported name occurs twice")
    body = "".join(f"    {name};\n" for name in names)
    return "{\n  global:\n" + body + "  local:\n    *;\n};\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--description", required=True)
    parser.add_argument("--header")
    parser.add_argument("--version-script")
    options = parser.parse_args()
    with open(options.description, encoding="utf-8") as source:
        description = Description(json.load(source))
    try:
        header = header_text(description)
        script = version_script_text(description)
    except (ValueError, KeyError) as fault:
        sys.exit(f"{options.description}: {fault}")
    if options.header:
        write_if_changed(options.header, header)
    if options.version_script:
        write_if_changed(options.version_script, script)


if __name__ == "__main__":
    main()
