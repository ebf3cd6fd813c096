#!/usr/bin/python3
"""Writes tiny ONNX models for tests, so no network weights are needed. Each has the real network's
input and output names and shapes and a simple rule that tests can predict.

Usage: make_tiny_model.py KIND OUTPUT
  affine                 input "x" float [1, N] -> output "y" = 2 * x + 1
  beat_this              "spect" [1, 1500, 128] -> "beat", "downbeat" [1, 1500]: the mean rise of the
                         bands over the previous frame, minus a threshold (a higher one for the
                         downbeat, so only loud onsets make downbeats)
  beat_this_no_downbeat  the same without the "downbeat" output
  chordnet               "cqt" [1, F, 252] -> "triad" [1, F, 73], "bass" 13, "seventh" 4, "ninth" 4,
                         "eleventh" 3, "thirteenth" 3, each a softmax: major and minor triads and no
                         chord matched against the bins folded into pitch classes, the bass from the
                         lowest two octaves, every extension "none"
  htdemucs, htdemucs_6s  "waveform" [1, 2, 343980], "spectrogram" [1, 4, 2048, 336] ->
                         "frequency" [1, S, 4, 2048, 336], "time" [1, S, 2, 343980] with S = 4 or 6:
                         every source is the waveform / S, the frequency branch zero
  htdemucs_frequency     four sources split in the frequency branch instead: every source is the
                         spectrogram / S, the time branch zero
  htdemucs_one_input     a broken separation model: "waveform" only
  htdemucs_short_time    a broken separation model: a time output 1,000 samples short, whose declared
                         shape leaves the length open, so only a run finds out
Files that do not meet the contract the application checks when it opens a model (see the README):
  beat_this_64_bands     "spect" [1, 1500, 64]
  chordnet_features      the chord model with its input named "features"
  chordnet_double        the chord model with a 64-bit float input
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 13


def make_model(name, nodes, inputs, outputs, initializers):
    graph = helper.make_graph(nodes, name, inputs, outputs, initializer=initializers)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)], producer_name="harmolade-tools")


def constant(name, values, dtype=np.float32):
    return numpy_helper.from_array(np.asarray(values, dtype=dtype), name=name)


def float_info(name, shape):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


def affine_model():
    nodes = [
        helper.make_node("Mul", ["x", "scale"], ["scaled"]),
        helper.make_node("Add", ["scaled", "bias"], ["y"]),
    ]
    return make_model("affine", nodes, [float_info("x", [1, "n"])], [float_info("y", [1, "n"])],
                      [constant("scale", [2.0]), constant("bias", [1.0])])


# Beat network. In log-mel bands (log1p of 1,000 × the band's energy) a short noise burst of peak 0.1
# over quiet noise raises the bands by about 1.7 on average, one five times louder by about 3.3: the
# first is a beat, the second also a downbeat.
BEAT_FRAMES = 1500
MEL_BANDS = 128
BEAT_THRESHOLD = 1.0
DOWNBEAT_THRESHOLD = 2.5


def beat_model(with_downbeat=True, bands=MEL_BANDS):
    nodes = [
        # The previous frame of every frame; frame 0 is its own previous frame (no rise).
        helper.make_node("Slice", ["spect", "zero", "one", "time_axis"], ["first"]),
        helper.make_node("Slice", ["spect", "zero", "last", "time_axis"], ["all_but_last"]),
        helper.make_node("Concat", ["first", "all_but_last"], ["previous"], axis=1),
        helper.make_node("Sub", ["spect", "previous"], ["rise"]),
        helper.make_node("ReduceMean", ["rise"], ["mean_rise"], axes=[2], keepdims=0),
        helper.make_node("Sub", ["mean_rise", "beat_threshold"], ["beat"]),
    ]
    outputs = [float_info("beat", [1, BEAT_FRAMES])]
    if with_downbeat:
        nodes.append(helper.make_node("Sub", ["mean_rise", "downbeat_threshold"], ["downbeat"]))
        outputs.append(float_info("downbeat", [1, BEAT_FRAMES]))
    initializers = [
        constant("zero", [0], np.int64),
        constant("one", [1], np.int64),
        constant("last", [BEAT_FRAMES - 1], np.int64),
        constant("time_axis", [1], np.int64),
        constant("beat_threshold", [BEAT_THRESHOLD]),
        constant("downbeat_threshold", [DOWNBEAT_THRESHOLD]),
    ]
    return make_model("beat_this", nodes, [float_info("spect", [1, BEAT_FRAMES, bands])], outputs, initializers)


# Chord network. Constant-Q bin b (36 per octave from C1) lies nearest pitch class round(b / 3) mod 12.
CQT_BINS = 252
CHORD_GAIN = 12.0  # logit per unit of the chroma share
NO_CHORD_SHARE = 0.45  # a triad must hold more of the chroma than this to beat "no chord"
NO_BASS_SHARE = 0.3
EPSILON = 1e-9


def pitch_class_fold(bins):
    fold = np.zeros((CQT_BINS, 12), dtype=np.float32)
    for b in range(bins):
        fold[b, ((b + 1) // 3) % 12] = 1.0
    return fold


def chord_model():
    # Triad classes: 0 no chord; 1 + 12 · type + root, types maj, min, sus4, sus2, dim, aug.
    triad = np.zeros((12, 73), dtype=np.float32)
    for root in range(12):
        for pc in (0, 4, 7):
            triad[(root + pc) % 12, 1 + root] = 1.0
        for pc in (0, 3, 7):
            triad[(root + pc) % 12, 13 + root] = 1.0
    triad_bias = np.full(73, -1.0, dtype=np.float32) * CHORD_GAIN
    triad_bias[0] = NO_CHORD_SHARE * CHORD_GAIN
    triad_bias[1:25] = 0.0

    bass = np.zeros((12, 13), dtype=np.float32)
    bass[np.arange(12), 1 + np.arange(12)] = 1.0
    bass_bias = np.zeros(13, dtype=np.float32)
    bass_bias[0] = NO_BASS_SHARE * CHORD_GAIN

    nodes = [
        helper.make_node("MatMul", ["cqt", "fold"], ["chroma"]),
        helper.make_node("ReduceSum", ["chroma", "last_axis"], ["chroma_sum"], keepdims=1),
        helper.make_node("Add", ["chroma_sum", "epsilon"], ["chroma_total"]),
        helper.make_node("Div", ["chroma", "chroma_total"], ["share"]),
        helper.make_node("MatMul", ["share", "triad_templates"], ["triad_share"]),
        helper.make_node("Mul", ["triad_share", "gain"], ["triad_scaled"]),
        helper.make_node("Add", ["triad_scaled", "triad_bias"], ["triad_logits"]),
        helper.make_node("Softmax", ["triad_logits"], ["triad"], axis=-1),
        helper.make_node("MatMul", ["cqt", "bass_fold"], ["bass_chroma"]),
        helper.make_node("ReduceSum", ["bass_chroma", "last_axis"], ["bass_sum"], keepdims=1),
        helper.make_node("Add", ["bass_sum", "epsilon"], ["bass_total"]),
        helper.make_node("Div", ["bass_chroma", "bass_total"], ["bass_share"]),
        helper.make_node("MatMul", ["bass_share", "bass_templates"], ["bass_picked"]),
        helper.make_node("Mul", ["bass_picked", "gain"], ["bass_scaled"]),
        helper.make_node("Add", ["bass_scaled", "bass_bias"], ["bass_logits"]),
        helper.make_node("Softmax", ["bass_logits"], ["bass"], axis=-1),
    ]
    initializers = [
        constant("fold", pitch_class_fold(CQT_BINS)),
        constant("bass_fold", pitch_class_fold(72)),
        constant("last_axis", [2], np.int64),
        constant("epsilon", [EPSILON]),
        constant("gain", [CHORD_GAIN]),
        constant("triad_templates", triad),
        constant("triad_bias", triad_bias),
        constant("bass_templates", bass),
        constant("bass_bias", bass_bias),
    ]
    outputs = [float_info("triad", [1, "frames", 73]), float_info("bass", [1, "frames", 13])]
    # Extensions: always "none", as a softmax over logits that do not depend on the input (the zero
    # product keeps the frame dimension).
    for head, classes in (("seventh", 4), ("ninth", 4), ("eleventh", 3), ("thirteenth", 3)):
        bias = np.zeros(classes, dtype=np.float32)
        bias[0] = CHORD_GAIN
        initializers += [constant(head + "_zero", np.zeros((12, classes))), constant(head + "_bias", bias)]
        nodes += [
            helper.make_node("MatMul", ["share", head + "_zero"], [head + "_flat"]),
            helper.make_node("Add", [head + "_flat", head + "_bias"], [head + "_logits"]),
            helper.make_node("Softmax", [head + "_logits"], [head], axis=-1),
        ]
        outputs.append(float_info(head, [1, "frames", classes]))
    return make_model("chordnet", nodes, [float_info("cqt", [1, "frames", CQT_BINS])], outputs, initializers)


# Separation network: one segment of 343,980 stereo samples and its spectrogram of 2,048 bins by 336
# frames, real and imaginary parts of each channel as separate planes.
SEGMENT = 343980
SPECTROGRAM = [4, 2048, 336]


def separation_model(sources, branch="time", inputs=2, short_by=0):
    waveform_shape = [1, 2, SEGMENT]
    spectrogram_shape = [1] + SPECTROGRAM
    time_shape = [1, sources, 2, SEGMENT - short_by]
    declared_time_shape = [1, sources, 2, "samples"] if short_by else time_shape
    frequency_shape = [1, sources] + SPECTROGRAM
    share = 1.0 / sources
    nodes = []
    initializers = [
        constant("source_axis", [1], np.int64),
        constant("share", [share if branch == "time" else 0.0]),
        constant("frequency_share", [share if branch == "frequency" else 0.0]),
        constant("time_shape", time_shape, np.int64),
        constant("frequency_shape", frequency_shape, np.int64),
    ]
    waveform = "waveform"
    time_shape_name = "time_shape"
    if short_by:
        # The length comes out of the data (0 × the loudest sample + the length), so neither the file
        # nor the runtime can tell it before a run.
        nodes += [
            helper.make_node("ReduceMax", ["waveform"], ["peak"], keepdims=0),
            helper.make_node("Mul", ["peak", "no_gain"], ["nothing"]),
            helper.make_node("Add", ["nothing", "short_length"], ["length_float"]),
            helper.make_node("Cast", ["length_float"], ["length_scalar"], to=TensorProto.INT64),
            helper.make_node("Reshape", ["length_scalar", "one_value"], ["end"]),
            helper.make_node("Slice", ["waveform", "start", "end", "sample_axis"], ["shortened"]),
            helper.make_node("Concat", ["lead_shape", "end"], ["time_shape_of_run"], axis=0),
        ]
        initializers += [constant("start", [0], np.int64), constant("sample_axis", [2], np.int64),
                         constant("no_gain", 0.0), constant("short_length", float(SEGMENT - short_by)),
                         constant("one_value", [1], np.int64), constant("lead_shape", time_shape[:3], np.int64)]
        waveform = "shortened"
        time_shape_name = "time_shape_of_run"
    nodes += [
        helper.make_node("Mul", [waveform, "share"], ["time_part"]),
        helper.make_node("Unsqueeze", ["time_part", "source_axis"], ["time_one"]),
        helper.make_node("Expand", ["time_one", time_shape_name], ["time"]),
    ]
    graph_inputs = [float_info("waveform", waveform_shape)]
    if inputs == 2:
        graph_inputs.append(float_info("spectrogram", spectrogram_shape))
        nodes += [
            helper.make_node("Mul", ["spectrogram", "frequency_share"], ["frequency_part"]),
            helper.make_node("Unsqueeze", ["frequency_part", "source_axis"], ["frequency_one"]),
            helper.make_node("Expand", ["frequency_one", "frequency_shape"], ["frequency"]),
        ]
    else:
        # Still two outputs, so only the missing input makes it unusable.
        nodes.append(helper.make_node("Identity", ["time"], ["frequency"]))
        frequency_shape = time_shape
    outputs = [float_info("frequency", frequency_shape), float_info("time", declared_time_shape)]
    return make_model("htdemucs", nodes, graph_inputs, outputs, initializers)


def with_input(model, name, elem_type):
    """The model with its one input renamed and retyped; a Cast to float feeds the graph as before."""
    graph = model.graph
    old = graph.input[0]
    shape = [d.dim_param or d.dim_value for d in old.type.tensor_type.shape.dim]
    for node in graph.node:
        for i, used in enumerate(node.input):
            if used == old.name:
                node.input[i] = "input_as_float"
    graph.node.insert(0, helper.make_node("Cast", [name], ["input_as_float"], to=TensorProto.FLOAT))
    graph.input.remove(old)
    graph.input.insert(0, helper.make_tensor_value_info(name, elem_type, shape))
    return model


MODELS = {
    "affine": affine_model,
    "beat_this": beat_model,
    "beat_this_no_downbeat": lambda: beat_model(with_downbeat=False),
    "chordnet": chord_model,
    "htdemucs": lambda: separation_model(4),
    "htdemucs_6s": lambda: separation_model(6),
    "htdemucs_frequency": lambda: separation_model(4, branch="frequency"),
    "htdemucs_one_input": lambda: separation_model(4, inputs=1),
    "htdemucs_short_time": lambda: separation_model(4, short_by=1000),
    "beat_this_64_bands": lambda: beat_model(bands=64),
    "chordnet_features": lambda: with_input(chord_model(), "features", TensorProto.FLOAT),
    "chordnet_double": lambda: with_input(chord_model(), "cqt", TensorProto.DOUBLE),
}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in MODELS:
        sys.exit(__doc__)
    model = MODELS[sys.argv[1]]()
    model.ir_version = min(model.ir_version, 8)
    onnx.checker.check_model(model, full_check=True)
    onnx.save(model, sys.argv[2])


if __name__ == "__main__":
    main()
