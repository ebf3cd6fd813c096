#!/usr/bin/python3
"""Writes tiny ONNX models for tests, so no network weights are needed.

Usage: make_tiny_model.py KIND OUTPUT
  affine   input "x" float [1, N] -> output "y" = 2 * x + 1
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def affine_model():
    scale = numpy_helper.from_array(np.array([2.0], dtype=np.float32), name="scale")
    bias = numpy_helper.from_array(np.array([1.0], dtype=np.float32), name="bias")
    nodes = [
        helper.make_node("Mul", ["x", "scale"], ["scaled"]),
        helper.make_node("Add", ["scaled", "bias"], ["y"]),
    ]
    graph = helper.make_graph(
        nodes,
        "affine",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, "n"])],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, "n"])],
        initializer=[scale, bias],
    )
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="harmolade-tools")


MODELS = {"affine": affine_model}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in MODELS:
        sys.exit(__doc__)
    model = MODELS[sys.argv[1]]()
    model.ir_version = min(model.ir_version, 8)
    onnx.checker.check_model(model)
    onnx.save(model, sys.argv[2])


if __name__ == "__main__":
    main()
