"""A user's program that touches every public name of morvane, for mypy --strict to check
(it is type-checked, never run)."""

import asyncio
import json
from pathlib import Path
from typing import List, Optional, Tuple

import morvane
import morvane.testing


def readings(board: morvane.Board) -> List[object]:
    poe: morvane.Poe = board.poe
    port: morvane.PoePort = poe.ports[1]
    ports: Tuple[morvane.PoePort, ...] = poe.ports[2:4]
    every: morvane.PoePorts = poe.ports
    battery: morvane.Battery = board.battery
    watchdog: morvane.Watchdog = board.watchdog
    delays: morvane.PowerDelays = board.power_delays
    alarm: morvane.TimeOfDay = board.alarm_time
    wwan: morvane.WwanSwitches = board.wwan
    wifi: morvane.WifiSwitches = board.wifi
    usb: morvane.UsbSwitches = board.usb
    power_type: morvane.PowerType = board.power_type
    cn9: morvane.Cn9Mode = board.cn9_mode
    state: morvane.BatteryState = battery.state
    detection: morvane.PoeDetection = port.detection
    power_class: morvane.PoeClass = port.power_class
    level: morvane.ProtectionLevel = morvane.PROTECTION_LEVELS[board.protection_level]
    named: morvane.BoardEnum = state
    volts: float = board.input_voltage
    return [poe, ports, every, watchdog.enabled, watchdog.timeout, delays.off_seconds, alarm.hour, wwan.wwan1,
            wifi.wifi1, usb.flag1, power_type.name, cn9.name, state.name, detection.name, power_class.name,
            level.startup_12v, named.value, volts, board.mcu_version, board.hardware_revision, board.dtp_version,
            board.bootloader_version, board.ignition, board.input_frequency, board.bluetooth, board.gps,
            board.rtc_wakeup, board.digital_outputs[0], board.digital_inputs[3], board.leds, board.wake_on_lan,
            board.external_12v, board.sim_selection(0), board.read_gsensor(0, 1), board.daemon_counters(),
            poe.firmware_version, poe.temperatures, poe.total_power, port.power, port.powered, port.number,
            battery.voltage, battery.temperature, battery.capacity, battery.current, battery.status_word,
            battery.input_voltage, battery.ignition, battery.power_mode_volts, battery.thresholds, battery.outputs,
            battery.delay, battery.delay_remaining, battery.threshold_range, battery.dtp_version,
            battery.bootloader_version, morvane.BATTERY_THRESHOLD_RANGES, battery.firmware_version,
            battery.hardware_revision, morvane.library_version(), morvane.library_dropped_events(),
            morvane.bios_version(), morvane.__version__, board.is_open]


def settings(board: morvane.Board) -> None:
    board.set_clock(hour=1, minute=2, second=3)
    board.set_alarm_time(hour=6, minute=30, second=0)
    board.set_power_delays(off_seconds=morvane.POWER_OFF_DELAY_SECONDS[0], off_enabled=True,
                           on_seconds=morvane.POWER_ON_DELAY_SECONDS[0], on_enabled=False)
    board.set_protection_level(level=1)
    board.set_wwan(wwan1=True, wwan1_wakeup=False, wwan2=True)
    board.set_wifi(wifi1=True, wifi2=False, flag3=False, flag4=False)
    board.set_bluetooth(on=True)
    board.set_gps(on=False)
    board.set_usb(flag1=True, flag2=True, flag3=True)
    board.set_rtc_wakeup(enabled=False)
    board.set_digital_outputs(out1=True, out2=False, out3=False, out4=True)
    board.set_leds(led1=True, led2=False, led3=True, led4=False)
    board.set_wake_on_lan(enabled=True)
    board.set_external_12v(enabled=False)
    board.set_cn9_mode(mode=morvane.Cn9Mode.PCIE)
    board.select_sim(module=0, selection=1)
    board.write_gsensor(30, b"\x01")
    board.battery.set_outputs(out1=True, out2=False)
    board.battery.set_delay(seconds=morvane.BATTERY_DELAY_SECONDS[0])
    board.battery.save_settings()
    board.watchdog.set(enabled=True, timeout=60)
    board.watchdog.feed()
    board.load_defaults()
    board.save_settings()


def events(board: morvane.Board) -> Optional[morvane.SystemAlarm]:
    stream: morvane.EventStream
    with board.events(bound=morvane.DEFAULT_QUEUE_BOUND) as stream:
        for event in stream:
            kind: morvane.EventKind = event.kind
            if isinstance(event, morvane.SystemAlarmEvent):
                flags: morvane.SystemAlarm = event.flags
                if morvane.SystemAlarm.LOWER_VOLTAGE in flags:
                    return flags
            elif isinstance(event, morvane.BatteryModuleEvent):
                bits: morvane.BatteryEvent = event.flags
                print(bits.names, kind)
            elif isinstance(event, morvane.KeyEvent):
                print(event.time)
            base: morvane.Event = event
            print(base.flags, morvane.BoardFlags)
        print(stream.dropped, stream.get(timeout=0.1))
    return None


async def service(port: Path) -> float:
    async with morvane.AsyncBoard(port, reconnect=True) as board:
        async with board.events(timeout=5) as stream:
            async for event in stream:
                print(event.kind)
        print(json.dumps(await board.snapshot()), await board.poe.ports[2].power(), await board.battery.state())
        await board.set_wwan(wwan1=True, wwan1_wakeup=False, wwan2=False)
        await board.watchdog.feed()
        delays: morvane.PowerDelays = await board.power_delays()
        print(delays, await board.run(lambda b: b.poe.ports[-1].powered))
        return await board.input_voltage()


def failures() -> List[morvane.MorvaneError]:
    codes = [morvane.RC_SUCCESS, morvane.RC_FAILED, morvane.RC_NOT_CONNECTED, morvane.RC_WRITE_FAILED,
             morvane.RC_TIMEOUT, morvane.RC_THREAD_FAILED, morvane.RC_BAD_ARGUMENT, morvane.RC_BAD_FRAME,
             morvane.RC_BAD_CRC, morvane.RC_NULL_POINTER, morvane.RC_READ_ONLY]
    errors: List[morvane.MorvaneError] = [
        morvane.NotConnectedError(codes[2], "Connect"), morvane.LineLostError(codes[3], "GetMCUVersion"),
        morvane.BoardTimeoutError(codes[4], "GetMCUVersion"), morvane.BadArgumentError(codes[6], "SetRTCTimer"),
        morvane.ReadOnlyError(codes[10], "SetBTControl"), morvane.BoardInUseError()]
    try:
        morvane.library_version()
    except morvane.LibraryMissingError as missing:
        print(missing.strerror)
    return errors


def with_a_simulator() -> None:
    with morvane.testing.Simulator() as sim, morvane.Board(port=sim.port, reconnect=True) as board:
        sim.send("alarm 0x02")
        sim.hangup()
        sim.replug()
        pair = morvane.testing.SimulatedBoard(board, sim)
        print(pair.board.mcu_version, morvane.testing.mock_board())


def main() -> None:
    with morvane.Board() as board:
        print(readings(board))
        settings(board)
        print(events(board))
    print(asyncio.run(service(Path("/dev/ttyS5"))), failures())
    with_a_simulator()
