#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (tests/fuzz/corpus/<target>/), byte for byte in the
layout the targets read: one seed per kind of hostile input worth starting from, and the inputs that
once found a fault. Run it again after changing what a target reads."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Input::value() selectors
ZERO, ONE, HALF, NAN, INF, NEG_INF, BIG, NEG_BIG, DBL_MAX, FLT_MAX, GIGA = 0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 12
BYPASS, PRESET, UNKNOWN = 24, 25, 26


def u16(v):
    return struct.pack('<H', v)


def ordinary(fraction):
    """Input::value() selector of an ordinary value near `fraction` in [0, 1]."""
    return 24 + round(fraction * (223 - 24))


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(bytes(data))


# ---- state: [reference] then rounds of [way, u16 length, bytes, stream mode, chunk, refusing mode, chunk]

def state_bytes(values, word=0):
    return b''.join(struct.pack('<d', v) for v in values) + struct.pack('<i', word)


PRESET0 = [0, 0, 1, 1, 10, 10, 10, 0, 2, -2, 0, 0.1, 0, 10, 10, 10, 0, 2, -2, 0, 0.1, 0, 0, 0]


def state_round(way, data, mode=0, chunk=0):
    return bytes([way]) + u16(len(data)) + data + bytes([mode, chunk, 20, 0])


def state_seeds():
    valid = state_bytes(PRESET0)
    odd = state_bytes([float('nan'), float('inf'), -1e308, 7.5] + PRESET0[4:20] + [1e155, -0.0, 3, 25], 2)
    write('state', 'valid', b'\x00' + state_round(0, valid))
    write('state', 'short-192-failing-reads', b'\x00' + state_round(0, valid[:192], mode=0))
    write('state', 'inside-a-value', b'\x01' + state_round(0, valid[:100], mode=1))
    write('state', 'not-finite-and-out-of-range', b'\x00' + state_round(1, odd))
    # counts never written, one byte a read, then a lying count of one too many, through IComponent
    write('state', 'lying-counts', b'\x01' + state_round(0, odd, mode=1, chunk=1) + state_round(1, valid, mode=2))
    write('state', 'negative-count-and-errors', b'\x00' + state_round(0, odd, mode=3 + 5 * 3) +
          state_round(2, valid, mode=4 + 5 * 2))


# ---- process: [inputs, precision, offline, rate, block, reference] then blocks

def process_header(inputs=2, precision=64, offline=True, rate=0, block=32, reference=0):
    return bytes([1 if inputs == 4 else 0, 1 if precision == 64 else 0, 1 if offline else 0, rate, block, reference])


def bus(channels, kinds):
    """One bus: its channel count, each channel's kind and contents, and a channel list that is there."""
    out = bytes([channels + 1])
    for kind in kinds:
        out += kind
    return out + b'\x01'


def tone():
    return b'\x01\x00'


def tone_with(*specials):
    out = b'\x01\x01' + bytes([len(specials)])
    for at, value in specials:
        out += u16(at) + bytes([value])
    return out


def own_output():
    return b'\x01'


def in_place(index):
    return b'\x02' + bytes([index])


def block(frames, inputs, outputs, changes=None, precision_choice=0, mode=1):
    out = bytes([precision_choice]) + u16(frames + 1) + bytes([mode])
    out += bytes([len(inputs), 1]) + b''.join(inputs)
    out += bytes([len(outputs), 1]) + b''.join(outputs)
    if changes is None:
        out += b'\x00'
    else:
        out += b'\x01' + changes
    return out + b'\x01\x00'  # output changes wanted, no transport


def changes(queues):
    out = bytes([len(queues), 1])
    for pid, points in queues:
        out += bytes([pid, len(points)])
        for offset, value in points:
            out += bytes([0, offset, value])
    return out


def process_seeds():
    stereo_in = bus(2, [tone(), tone()])
    stereo_out = bus(2, [own_output(), own_output()])
    write('process', 'plain-stereo', process_header() + block(512, [stereo_in], [stereo_out]))
    write('process', 'sidechain-32-bit-in-place',
          process_header(inputs=4, precision=32, offline=False) +
          block(300, [bus(4, [tone(), tone(), tone(), tone()])], [bus(2, [in_place(0), in_place(1)])],
                changes([(22, [(0, ONE)]), (23, [(0, ONE)])])))
    # One not-a-number in the detection signal, then a valid state with new curves.
    for name, value in (('nan-detection', NAN), ('infinite-detection', INF), ('huge-detection', DBL_MAX)):
        write('process', name, process_header() +
              block(512, [bus(2, [tone_with((10, value)), tone()])], [stereo_out]))
    # Without an RMS time the square of 1e155 overflows.
    write('process', 'square-overflows', process_header(offline=False) +
          block(512, [bus(2, [tone_with((10, BIG)), tone()])], [stereo_out], changes([(4, [(0, ZERO)])])))
    write('process', 'nan-sidechain-then-ratio',
          process_header(inputs=4) +
          block(512, [bus(4, [tone(), tone(), tone_with((3, NAN)), tone()])], [stereo_out],
                changes([(22, [(0, ONE)])])) +
          block(512, [bus(4, [tone(), tone(), tone(), tone()])], [stereo_out], changes([(8, [(0, HALF)])])))
    write('process', 'float-max-32-bit', process_header(precision=32) +
          block(512, [bus(2, [tone_with((0, FLT_MAX), (1, FLT_MAX)), tone()])], [stereo_out]))
    write('process', 'hostile-queues', process_header() +
          block(64, [stereo_in], [stereo_out],
                changes([(BYPASS, [(0, NAN)]), (PRESET, [(0, INF)]), (0, [(0, NEG_INF)]), (8, [(0, BIG)]),
                         (UNKNOWN, [(0, HALF)])])) +
          block(64, [stereo_in], [stereo_out], changes([(PRESET, [(0, ONE)]), (BYPASS, [(0, ordinary(0.7))])])))
    write('process', 'odd-blocks', process_header(block=0) +
          block(3, [stereo_in], [stereo_out], precision_choice=13) +
          block(-1, [stereo_in], [stereo_out]) +
          block(96, [], [stereo_out]) +
          block(50, [bus(5, [tone(), b'\x00', tone(), b'\x00', tone()])], [bus(1, [own_output()])]))


# ---- host calls: [reference] then calls of [index, type, dir, call, operands...]

def call(number, operands=b'', index=2, media=0, direction=0):
    return bytes([index, media, direction, number]) + operands


INITIALIZE, TERMINATE, ARRANGE, SETUP, PROCESS = 0, 1, 2, 3, 9
# the setup's precision, 240 frames, no hostile sample, no parameter changes
A_BLOCK = bytes([1, 200, 40, 0, 0, 0, 1])
GET_NORMALIZED, SET_NORMALIZED, TO_PLAIN, TO_NORMALIZED, STRING, VALUE_BY_STRING = 11, 12, 13, 14, 15, 16


def host_seeds():
    write('host_calls', 'ordinary-start', b'\x00' + call(INITIALIZE) +
          call(ARRANGE, bytes([4, 4, 2, 2, 1, 1, 1, 1])) + call(SETUP, bytes([1, 1, 0, 0])) +
          call(PROCESS, A_BLOCK))
    # A list parameter's normalizedParamToPlain with infinities, NaN and huge values.
    write('host_calls', 'list-to-plain', b'\x00' + call(INITIALIZE) +
          b''.join(call(TO_PLAIN, bytes([pid, value])) for pid in (0, 22, BYPASS, PRESET, 8)
                   for value in (NEG_INF, INF, NAN, GIGA, DBL_MAX)))
    # getParamValueByString with "nan", "inf", "-inf", "1e308", "-1e308", "25", "-3" on every kind.
    write('host_calls', 'value-by-string', b'\x00' + call(INITIALIZE) +
          b''.join(call(VALUE_BY_STRING, bytes([pid, text])) for pid in (PRESET, 0, 8, BYPASS, 23)
                   for text in range(7)))
    write('host_calls', 'hostile-values', b'\x00' + call(INITIALIZE) +
          b''.join(call(op, bytes([pid, value])) for op in (SET_NORMALIZED, TO_NORMALIZED, STRING)
                   for pid in (0, 4, 23, BYPASS) for value in (NAN, INF, NEG_INF, BIG)))
    # Views: made, asked, drawn (also at a wrong size and after terminate), released late.
    def view(sub, extra=b''):
        return call(26, bytes([0]) + bytes(16) + bytes([1, sub]) + extra)
    write('host_calls', 'views', b'\x00' + call(INITIALIZE) + call(21, bytes([0])) + call(21, bytes([0])) +
          view(0, bytes([0])) + view(1, bytes([0])) + view(2) + view(3) + view(4, bytes([1, HALF]) + bytes(12)) +
          view(5, bytes([0])) + view(5, bytes([1, 10, 10])) + call(TERMINATE) + view(5, bytes([0])) + view(7))
    write('host_calls', 'out-of-order', b'\x01' + call(PROCESS, A_BLOCK) +
          call(SETUP, bytes([0, 1, 4, 8])) + call(TERMINATE) + call(19) + call(PROCESS, bytes([0, 0, 100, 10, NAN, 1, 0, 1])) +
          call(INITIALIZE) + call(INITIALIZE) + call(ARRANGE, bytes([1, 2, 6, 0, 2, 1, 1, 1])) +
          call(6, bytes([0]), index=2, media=0, direction=1) + call(SETUP, bytes([1, 1, 0, 0])) +
          call(PROCESS, A_BLOCK))


if __name__ == '__main__':
    state_seeds()
    process_seeds()
    host_seeds()
