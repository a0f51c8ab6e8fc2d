"""What the signed-in window cases share: a user of the local server who is past onboarding
(a username and preferences) and owns a sheet, and the keychain holding that user's token,
as a sign-in leaves it, so the app starts signed in."""

import json
import urllib.request

from device_cases import OURS, secret_tool
from onboarding_cases import API
from window_support import APP_ID, check

# What every signed-in page inside the shell draws: its sidebar's first row.
SHELL_TEXT = "All sheets"


def api(method, path, token, body=None):
    """A call to the local server's API as the token's user; its JSON answer."""
    request = urllib.request.Request(API + path, method=method,
                                     data=None if body is None else json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json", "Authorization": f"Bearer {token}"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        text = answer.read().decode()
        return json.loads(text) if text else None


def ready_user(server, email, username, sheet):
    """Signs `email` in, finishes onboarding for them and makes the sheet `sheet` theirs;
    the token and the user's record."""
    token = server.sign_in(email)
    api("PATCH", "/me", token, {"username": username})
    api("PATCH", "/me/preferences", token, {"currency": "EUR"})
    api("POST", "/sheets", token, {"id": sheet, "title": "Rent"})
    return token, api("GET", "/me", token)


def store_token(keys, token):
    """The token in the keychain's item "session", where a sign-in puts it."""
    p = secret_tool(keys.env, "store", "--label=Vorlin sign-in token", "xdg:schema", OURS, "service", APP_ID,
                    "account", "session", data=token.encode())
    check(p.returncode == 0, f"storing the token: {p.stderr}")
