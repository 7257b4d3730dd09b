#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The polkit action the system service asks about, as polkitd reads it.

  polkit-action.py POLICY_FILE ACTION_ID

polkitd skips a file it cannot parse, and an action it does not know refuses
every caller: the file must parse and name the action with an administrator's
authorization for everyone, kept for a while in an active session."""

import sys
import xml.etree.ElementTree as ElementTree


def main(path, action_id):
    actions = {a.get("id"): a for a in ElementTree.parse(path).getroot().iter("action")}
    action = actions.get(action_id)
    if action is None:
        return f"{path} has no action {action_id} (it has {sorted(actions)})"
    defaults = {d.tag: d.text for d in action.find("defaults")}
    wanted = {"allow_any": "auth_admin", "allow_inactive": "auth_admin",
              "allow_active": "auth_admin_keep"}
    if defaults != wanted:
        return f"{action_id}: defaults {defaults}, not {wanted}"
    if not (action.findtext("message") or "").strip():
        return f"{action_id} has no message for the authentication dialogue"
    return None


if __name__ == "__main__":
    error = main(*sys.argv[1:3])
    if error:
        print("FAIL:", error, file=sys.stderr)
    sys.exit(1 if error else 0)
