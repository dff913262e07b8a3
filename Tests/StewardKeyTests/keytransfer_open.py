#!/usr/bin/python3
"""An independent key holder for steward-key's sealed line.

Written from the format alone with python3-cryptography, it opens lines the
tool seals for random records, recipients and request identifiers, and checks
the line's exact shape on the way. Run by ctest as
    /usr/bin/python3 keytransfer_open.py crosscheck <path to steward-key>
`golden` prints the line for the fixed inputs the C++ tests freeze.
"""

import base64
import binascii
import hashlib
import json
import random
import re
import secrets
import subprocess
import sys
import uuid

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

SALT = b"steward-sealed-record-v1"
P256_P = 0xFFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF


def b64decode_strict(text):
    if not re.fullmatch(r"[A-Za-z0-9+/]*={0,2}", text) or len(text) % 4:
        raise ValueError("not strict base64: %r" % text)
    return base64.b64decode(text, validate=True)


def point_bytes(public_key):
    return public_key.public_bytes(Encoding.X962, PublicFormat.UncompressedPoint)


def derive(private_key, peer_public, request_id):
    shared = private_key.exchange(ec.ECDH(), peer_public)
    return HKDF(hashes.SHA256(), 32, SALT, request_id.encode()).derive(shared)


def json_text(box, epk):
    escape = lambda b: base64.b64encode(b).decode().replace("/", "\\/")
    return '{"box":"%s","epk":"%s","v":1}' % (escape(box), escape(epk))


def seal_with(text, recipient_public, request_id, ephemeral, nonce):
    key = derive(ephemeral, recipient_public, request_id)
    box = nonce + AESGCM(key).encrypt(nonce, text.encode(), None)
    epk = point_bytes(ephemeral.public_key())
    return base64.b64encode(json_text(box, epk).encode()).decode()


def open_line(private_key, line, request_id):
    """Opens a line and checks it has exactly the shape the format fixes."""
    raw = b64decode_strict(line).decode()
    obj = json.loads(raw)
    assert set(obj) == {"box", "epk", "v"}, obj
    assert obj["v"] == 1 and type(obj["v"]) is int, obj
    box = b64decode_strict(obj["box"])
    epk = b64decode_strict(obj["epk"])
    assert raw == json_text(box, epk), "not compact, sorted and '/'-escaped: " + raw
    assert len(epk) == 65 and epk[0] == 4, epk.hex()
    ephemeral = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), epk)
    y = int.from_bytes(epk[33:], "big")
    assert y <= (P256_P - 1) // 2, "ephemeral key has no compact form"
    key = derive(private_key, ephemeral, request_id)
    plain = AESGCM(key).decrypt(box[:12], box[12:], None)
    assert len(box) == 12 + len(plain) + 16
    return plain.decode()


def random_request_id(rng):
    kind = rng.randrange(3)
    if kind == 0:
        text = str(uuid.UUID(int=rng.getrandbits(128)))
        return text.upper() if rng.randrange(2) else text
    return "".join(rng.choice("0123456789abcdefABCDEF-") for _ in range(rng.randint(8, 64)))


def random_record(rng):
    salt = "".join(rng.choice("0123456789abcdef") for _ in range(rng.randint(16, 128)))
    digest = hashlib.sha256(rng.randbytes(16)).hexdigest()
    return salt + ":" + digest


def crosscheck(tool, rounds):
    rng = random.Random(secrets.randbits(64))
    lines = set()
    for _ in range(rounds):
        recipient = ec.generate_private_key(ec.SECP256R1())
        public_text = base64.b64encode(point_bytes(recipient.public_key())).decode()
        record = random_record(rng)
        request_id = random_request_id(rng)
        stdin = rng.choice(["", " ", "\n", "\t \r\n"]) + record + rng.choice(["", "\n", " \n"])
        run = subprocess.run([tool, "seal", public_text, request_id], input=stdin.encode(),
                             capture_output=True, timeout=60)
        assert run.returncode == 0, (run.returncode, run.stderr)
        assert run.stderr == b"", run.stderr
        out = run.stdout.decode()
        assert out.endswith("\n") and out.count("\n") == 1, out
        line = out[:-1]
        assert line not in lines, "two seals gave the same line"
        lines.add(line)
        assert open_line(recipient, line, request_id) == record
        other_id = request_id.swapcase() if request_id.swapcase() != request_id else request_id + "0"
        try:
            open_line(recipient, line, other_id)
        except InvalidTag:
            pass
        else:
            raise AssertionError("opened with another request id")
    print("opened %d sealed lines" % rounds)


def golden():
    recipient = ec.derive_private_key(int(hashlib.sha256(b"recipient").hexdigest(), 16),
                                      ec.SECP256R1())
    ephemeral = ec.derive_private_key(int(hashlib.sha256(b"ephemeral-7").hexdigest(), 16),
                                      ec.SECP256R1())
    nonce = hashlib.sha256(b"nonce").digest()[:12]
    record = "00112233445566778899aabbccddeeff:" + hashlib.sha256(b"partner").hexdigest()
    request_id = "123e4567-e89b-12d3-a456-426614174000"
    recipient_public = base64.b64encode(point_bytes(recipient.public_key())).decode()
    line = seal_with(record, recipient.public_key(), request_id, ephemeral, nonce)
    assert open_line(recipient, line, request_id) == record
    print("recipient private", recipient.private_numbers().private_value.to_bytes(32, "big").hex())
    print("recipient public ", recipient_public)
    print("ephemeral private", ephemeral.private_numbers().private_value.to_bytes(32, "big").hex())
    print("nonce            ", nonce.hex())
    print("record           ", record)
    print("request id       ", request_id)
    print("json             ", base64.b64decode(line).decode())
    print("line             ", line)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "crosscheck":
        crosscheck(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 40)
    elif len(sys.argv) == 2 and sys.argv[1] == "golden":
        golden()
    else:
        sys.exit("usage: keytransfer_open.py crosscheck <steward-key> [rounds] | golden")
