#!/usr/bin/python3
"""The contract derived from the interface description: which changes move which checksums."""

import copy
import json
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..", "..", "sync-engine", "bridge")
sys.path.insert(0, SOURCE)
import contract  # noqa: E402

with open(os.path.join(SOURCE, "interface.json"), encoding="utf-8") as source:
    DESCRIPTION = json.load(source)


def checksums(data):
    description = contract.Description(data)
    return {name: contract.checksum(signature) for name, signature in description.items()}


def every_item(data):
    """(checksum name, item) of every item that has arguments."""
    ns = data["namespace"]
    for obj in data["objects"]:
        for item in obj["constructors"]:
            yield f"{ns}_checksum_constructor_{obj['name'].lower()}_{item['name']}", item
        for item in obj["methods"]:
            yield f"{ns}_checksum_method_{obj['name'].lower()}_{item['name']}", item
    for interface in data["callback_interfaces"]:
        for item in interface["methods"]:
            yield f"{ns}_checksum_method_{interface['name'].lower()}_{item['name']}", item
    for item in data["functions"]:
        yield f"{ns}_checksum_func_{item['name']}", item


def changed(before, after):
    return sorted(name for name in before if before[name] != after[name])


class ContractTest(unittest.TestCase):
    def setUp(self):
        self.original = checksums(DESCRIPTION)

    def test_sixteen_distinct_checksums(self):
        self.assertEqual(len(self.original), 16)
        self.assertEqual(len(set(self.original.values())), 16)

    def test_renaming_one_argument_changes_that_items_checksum_only(self):
        renamed = 0
        for index, (name, item) in enumerate(list(every_item(DESCRIPTION))):
            for position in range(len(item.get("args", []))):
                data = copy.deepcopy(DESCRIPTION)
                target = list(every_item(data))[index][1]
                target["args"][position]["name"] += "_x"
                self.assertEqual(changed(self.original, checksums(data)), [name],
                                 f"argument {position} of {name}")
                renamed += 1
        self.assertGreater(renamed, 10)

    def test_other_signature_changes_move_their_items(self):
        data = copy.deepcopy(DESCRIPTION)
        data["functions"][1]["throws"] = None  # hash_file without its declared error
        self.assertEqual(changed(self.original, checksums(data)), ["harmolade_sync_checksum_func_hash_file"])

        data = copy.deepcopy(DESCRIPTION)
        data["objects"][0]["methods"][7]["async"] = False  # wait_until_online
        self.assertEqual(changed(self.original, checksums(data)),
                         ["harmolade_sync_checksum_method_syncnode_wait_until_online"])

        # A record's field reaches every item that carries the record.
        data = copy.deepcopy(DESCRIPTION)
        data["records"][0]["fields"][2]["name"] = "artist_name"
        self.assertEqual(changed(self.original, checksums(data)),
                         ["harmolade_sync_checksum_method_songprovider_catalog",
                          "harmolade_sync_checksum_method_syncnode_fetch_catalog"])

    def test_documentation_is_not_part_of_a_checksum(self):
        data = copy.deepcopy(DESCRIPTION)
        for _, item in every_item(data):
            item["doc"] = "changed"
        data["records"][0]["doc"] = "changed"
        self.assertEqual(changed(self.original, checksums(data)), [])

    def test_a_description_with_an_unknown_type_is_refused(self):
        data = copy.deepcopy(DESCRIPTION)
        data["functions"][1]["args"][0]["type"] = "str"
        with self.assertRaises(ValueError):
            checksums(data)

    def test_the_version_script_exports_entries_and_checksums_only(self):
        script = contract.version_script_text(contract.Description(DESCRIPTION))
        self.assertIn("ffi_harmolade_sync_buffer_alloc;", script)
        self.assertIn("harmolade_sync_checksum_func_hash_file;", script)
        self.assertTrue(script.rstrip().endswith("local:\n    *;\n};"))


if __name__ == "__main__":
    unittest.main()
