#!/usr/bin/env python3
"""What Explorer, UAC, the firewall prompt and Task Manager read from Windows
programs: check-resources.py VERSION FILE...

Each FILE must carry an icon and a version resource whose FileVersion and
ProductVersion are VERSION, with a Chinese FileDescription; CompanyName and
LegalCopyright must be the same in every FILE, and the copyright must name
the company. Read with wrestool (icoutils)."""

import re
import subprocess
import sys

KEYS = ('CompanyName', 'FileDescription', 'FileVersion', 'ProductName', 'ProductVersion', 'LegalCopyright')


def version_strings(path):
    listing = subprocess.run(['wrestool', '-l', path], check=True, capture_output=True, text=True).stdout
    if 'type=group_icon' not in listing:
        raise ValueError('no icon')
    if 'type=version' not in listing:
        raise ValueError('no version resource')
    raw = subprocess.run(['wrestool', '-x', '--raw', '--type=16', path], check=True, capture_output=True).stdout
    # VS_VERSIONINFO: each String is its key, NUL, padding to 32 bits, its value, NUL (UTF-16LE).
    text = raw[:len(raw) // 2 * 2].decode('utf-16-le', errors='replace')
    found = {}
    for key in KEYS:
        match = re.search(key + '\x00+([^\x00]*)\x00', text)
        if not match:
            raise ValueError(f'no {key}')
        found[key] = match.group(1)
    return found


def main(version, files):
    shared = None
    for path in files:
        try:
            found = version_strings(path)
        except (ValueError, subprocess.CalledProcessError) as error:
            print(f'check-resources: {path}: {error}', file=sys.stderr)
            return 1
        problems = [k for k in ('FileVersion', 'ProductVersion') if found[k] != version]
        if not re.search('[\u4e00-\u9fff]', found['FileDescription']):
            problems.append('FileDescription (not Chinese)')
        if not found['CompanyName'] or found['CompanyName'] not in found['LegalCopyright']:
            problems.append('CompanyName/LegalCopyright')
        mine = (found['CompanyName'], found['LegalCopyright'], found['ProductName'])
        if shared is not None and mine != shared:
            problems.append(f'company, copyright or product differ from the other files: {mine} vs {shared}')
        shared = mine
        if problems:
            print(f'check-resources: {path}: wrong {", ".join(problems)}: {found}', file=sys.stderr)
            return 1
        print(f'  {path.rsplit("/", 1)[-1]}: {found["FileDescription"]} {found["FileVersion"]}, '
              f'{found["CompanyName"]}, {found["LegalCopyright"]}, icon')
    return 0


if __name__ == '__main__':
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
