"""One open Board used from several threads at once."""

from __future__ import annotations

from concurrent.futures import ThreadPoolExecutor
from typing import List, Tuple

from conftest import Rig


def test_readings_and_settings_from_several_threads(rig: Rig) -> None:
    board = rig.board

    def work(worker: int) -> List[Tuple[int, str, int]]:
        seen = []
        for round_ in range(40):
            if worker == 0:
                board.set_leds(led1=round_ % 2 == 0, led2=True, led3=False, led4=True)
            seen.append((board.mcu_version, board.hardware_revision, board.dtp_version))
        return seen

    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(work, range(4)))
    assert results == [[(21, "B", 3)] * 40] * 4
    assert board.leds == (False, True, False, True)  # the last round's
