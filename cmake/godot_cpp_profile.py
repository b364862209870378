"""The godot-cpp build profile: trims the engine API, checks the sources.

  godot_cpp_profile.py trim GODOT_CPP PROFILE API TRIMMED
      Writes API trimmed to PROFILE (by godot-cpp's build_profile.py) to
      TRIMMED, leaving the file untouched when its content stays the same.
  godot_cpp_profile.py check GODOT_CPP API TRIMMED STAMP SOURCES...
      Fails, naming them, when SOURCES include the header of an engine class
      of API that TRIMMED lacks; touches STAMP otherwise.
"""

import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]godot_cpp/classes/([a-z0-9_]+)\.hpp[>"]', re.MULTILINE)


def _godot_cpp_module(godot_cpp, name):
    sys.path.insert(0, godot_cpp)
    return __import__(name)


def trim(godot_cpp, profile, api_file, trimmed_file):
    build_profile = _godot_cpp_module(godot_cpp, "build_profile")
    text = json.dumps(build_profile.generate_trimmed_api(api_file, profile))
    if os.path.exists(trimmed_file):
        with open(trimmed_file, encoding="utf-8") as existing:
            if existing.read() == text:
                return 0
    os.makedirs(os.path.dirname(trimmed_file), exist_ok=True)
    with open(trimmed_file, "w", encoding="utf-8") as output:
        output.write(text)
    return 0


def _class_headers(camel_to_snake, api_file):
    with open(api_file, encoding="utf-8") as api:
        return {camel_to_snake(engine_class["name"]): engine_class["name"] for engine_class in json.load(api)["classes"]}


def check(godot_cpp, api_file, trimmed_file, stamp, sources):
    camel_to_snake = _godot_cpp_module(godot_cpp, "binding_generator").camel_to_snake
    engine_classes = _class_headers(camel_to_snake, api_file)
    generated = _class_headers(camel_to_snake, trimmed_file)
    missing = {}
    for source in sources:
        with open(source, encoding="utf-8") as source_file:
            for header in INCLUDE.findall(source_file.read()):
                if header in engine_classes and header not in generated:
                    missing.setdefault(engine_classes[header], set()).add(os.path.basename(source))
    if missing:
        for engine_class, users in sorted(missing.items()):
            print(
                f"error: {', '.join(sorted(users))} use{'s' if len(users) == 1 else ''} the engine class "
                f"{engine_class}, which cmake/godot_cpp_profile.json does not enable: "
                "add it to the profile's \"enabled_classes\".",
                file=sys.stderr,
            )
        return 1
    with open(stamp, "w", encoding="utf-8"):
        pass
    return 0


def main(arguments):
    if len(arguments) >= 5 and arguments[0] == "trim":
        return trim(*arguments[1:5])
    if len(arguments) >= 5 and arguments[0] == "check":
        return check(*arguments[1:5], arguments[5:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
