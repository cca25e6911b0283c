#!/usr/bin/python3
"""Checks documents against the outputs of morvane's JSON Schema.

    check_json_schema.py SCHEMA OUTPUT=FILE [OUTPUT=FILE ...]

OUTPUT names a member of $defs/outputs ("status", "wwan", "event"), or is empty for the
schema's root, which accepts any one of them; a FILE whose name ends in .jsonl holds one
document a line. Prints each violation and exits with 1 when
there is one, 2 when the schema itself is not valid.
"""
import json
import sys

import jsonschema


def documents(path):
    with open(path, encoding="utf-8") as file:
        if path.endswith(".jsonl"):
            return [json.loads(line) for line in file if line.strip()]
        return [json.load(file)]


def main(schema_path, pairs):
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.SchemaError as error:
        print(f"{schema_path}: not a valid schema: {error.message}")
        return 2
    violations = 0
    for pair in pairs:
        output, path = pair.split("=", 1)
        if output and output not in schema["$defs"]["outputs"]:
            print(f"{path}: the schema describes no output {output}")
            violations += 1
            continue
        # The whole schema, its root pointing at the one output (its references resolve within it).
        root = dict(schema, **{"$ref": "#/$defs/outputs/" + output}) if output else schema
        validator = jsonschema.Draft202012Validator(root)
        try:
            read = documents(path)
        except json.JSONDecodeError as error:
            print(f"{path} ({output}): not JSON: {error}")
            violations += 1
            continue
        for number, document in enumerate(read, 1):
            for error in validator.iter_errors(document):
                where = "/".join(str(part) for part in error.absolute_path)
                print(f"{path} ({output}, document {number}) at /{where}: {error.message}")
                violations += 1
    return 1 if violations else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
