"""--check-config: every mistake as FILE:LINE: message and exit status 1; drop-ins read in
name order after the file; a publisher with mistakes does not start."""
import os
import subprocess

import pytest


def check(program, config):
    result = subprocess.run([program, "--config", config, "--check-config"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    return result.returncode, result.stderr.splitlines()


GOOD = "[Broker]\nAddress=broker.fleet.example\nPort=8883\nUsername=vehicle-1\n"

# The file, and what --check-config says of it (F stands for the file's name).
MISTAKES = [
    (GOOD + "Port=70000\n", ['F:5: Port=: "70000" is not a whole number of port from 1 to 65535']),
    (GOOD + "Colour=blue\n", ["F:5: unknown key Colour= in [Broker]"]),
    (GOOD + "[Brokers]\nPort=1\n", ["F:6: unknown section [Brokers]"]),
    (GOOD + "this is not a key\n", ["F:5: not a [Section], a Key=Value or a comment (or too long)"]),
    (GOOD + "TLS=maybe\nKeepAliveSec=2\n", ['F:5: TLS=: "maybe" is neither yes nor no',
                                            'F:6: KeepAliveSec=: "2" is not a whole number of seconds from 5 to 3600']),
    (GOOD + "BacklogPerSecond=-1\nMaxAgeDays=soon\n",
     ['F:5: BacklogPerSecond=: "-1" is not a number of events per second above 0',
      'F:6: MaxAgeDays=: "soon" is not a number of days above 0']),
    (GOOD + "[Topics]\nPrefix=fleet/#\nVehicleId=a/b\n[State]\nIntervalSec=0\n",
     ['F:6: Prefix=: "fleet/#" holds a wildcard (+ or #)', "F:7: VehicleId=: \"a/b\" holds a '/'",
      'F:9: IntervalSec=: "0" is not a whole number of seconds from 1 to 86400']),
    ("[Broker]\nPort=8883\n", ["F: [Broker] Address= is not set: the broker to publish to"]),
    (GOOD + "CertFile=/etc/morvane/vehicle.crt\nTLS=no\n",
     ["F: [Broker] CertFile= and KeyFile= go together: the client certificate and its key",
      "F: [Broker] CAFile=, CertFile= and KeyFile= need TLS=yes",
      "F: /etc/morvane/vehicle.crt cannot be read: No such file or directory"]),
    ("[Broker]\nAddress=b\nPasswordFile=/nonexistent/password\n",
     ["F: [Broker] PasswordFile= needs Username=",
      "F: [Broker] PasswordFile=: /nonexistent/password cannot be read: No such file or directory"]),
]


@pytest.mark.parametrize("text,expected", MISTAKES)
def test_each_mistake_is_given_with_its_file_and_line(tmp_path, program, text, expected):
    config = tmp_path / "publish.conf"
    config.write_text(text)
    status, lines = check(program, str(config))
    assert status == 1
    assert lines == [line.replace("F", str(config), 1) for line in expected]


def test_a_good_file_passes_silently(tmp_path, program):
    config = tmp_path / "publish.conf"
    config.write_text(GOOD + "# a comment\n[Topics]\nVehicleId=bus-17\n[State]\nIntervalSec=30\n")
    assert check(program, str(config)) == (0, [])


def test_a_readable_password_file_is_refused(tmp_path, program):
    password = tmp_path / "password"
    password.write_text("secret\n")
    os.chmod(password, 0o644)
    config = tmp_path / "publish.conf"
    config.write_text(GOOD + f"PasswordFile={password}\n")
    assert check(program, str(config)) == (1, [
        f"{config}: [Broker] PasswordFile=: {password} has mode 0644: others may read it; it must be 0600 "
        f"(chmod 600 {password})"])
    os.chmod(password, 0o600)
    assert check(program, str(config)) == (0, [])


def test_drop_ins_are_read_in_name_order_after_the_file(tmp_path, program):
    config = tmp_path / "publish.conf"
    config.write_text("[Broker]\nPort=1883\n")
    drop_ins = tmp_path / "publish.conf.d"
    drop_ins.mkdir()
    (drop_ins / "20-port.conf").write_text("[Broker]\nPort=x\n")
    (drop_ins / "10-address.conf").write_text("[Broker]\nAddress=broker.fleet.example\n")
    (drop_ins / "README").write_text("not read\n")
    assert check(program, str(config)) == (1, [f'{drop_ins}/20-port.conf:2: Port=: "x" is not a whole number of '
                                               'port from 1 to 65535'])
    (drop_ins / "20-port.conf").write_text("[Broker]\nPort=8884\n")
    assert check(program, str(config)) == (0, [])


def test_a_missing_file_and_a_publisher_with_mistakes(tmp_path, program):
    missing = tmp_path / "missing.conf"
    assert check(program, str(missing)) == (1, [f"{missing}: cannot be read: No such file or directory"])
    config = tmp_path / "publish.conf"
    config.write_text("[Broker]\nPort=0\n")
    result = subprocess.run([program, "--config", str(config), "--cursor", str(tmp_path / "c")],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=10)
    assert result.returncode == 1
    assert f'{config}:2: Port=: "0" is not a whole number of port from 1 to 65535' in result.stderr
    assert "the configuration has 2 mistake(s), not starting (morvane-publish --check-config)" in result.stderr
