import os
import shutil
import sys
import tempfile

import pytest

sys.path.insert(0, os.path.dirname(__file__))
import publish_fixture  # noqa: E402


@pytest.fixture(scope="session")
def scratch():
    directory = tempfile.mkdtemp(prefix="morvane-publish-test-", dir=os.environ.get("TEST_TMPDIR"))
    yield directory
    shutil.rmtree(directory, ignore_errors=True)


@pytest.fixture(scope="session")
def certificates(scratch):
    return publish_fixture.Certificates(scratch)


@pytest.fixture
def broker(tmp_path, certificates):
    broker = publish_fixture.Broker(str(tmp_path), certificates)
    yield broker
    broker.stop()


@pytest.fixture
def program():
    return os.environ["MORVANE_PUBLISH"]


@pytest.fixture
def publisher_in(tmp_path, program, broker, certificates):
    """Makes publishers in tmp_path/NAME; each is stopped at the end."""
    made = []

    def make(name="publisher", **kwargs):
        publisher = publish_fixture.Publisher(program, f"{tmp_path}/{name}", broker, certificates, **kwargs)
        made.append(publisher)
        return publisher
    yield make
    for publisher in made:
        publisher.stop()


@pytest.fixture(autouse=True)
def payloads_as_their_schemas_say():
    """Every message that a test's subscribers got is as its topic's schema says."""
    publish_fixture.Subscriber.made.clear()
    yield
    for subscriber in publish_fixture.Subscriber.made:
        subscriber.drain(0)
        assert publish_fixture.schema_problems(subscriber.everything) == []
        subscriber.stop()
