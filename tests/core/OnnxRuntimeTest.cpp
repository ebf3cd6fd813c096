// ONNX Runtime is linked and runs a model made by tools/make_tiny_model.py.

#include <array>
#include <vector>

#include <gtest/gtest.h>
#include <onnxruntime_cxx_api.h>

TEST(OnnxRuntime, RunsTinyAffineModel) {
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "test");
    Ort::SessionOptions options;
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    options.SetIntraOpNumThreads(2);
    options.AddConfigEntry("mlas.disable_kleidiai", "1");
    Ort::Session session(env, HARMOLADE_TINY_AFFINE_MODEL, options);

    Ort::AllocatorWithDefaultOptions allocator;
    ASSERT_EQ(session.GetInputCount(), 1U);
    // The name belongs to a temporary smart pointer, so the raw pointer is valid only until the
    // end of this statement.
    EXPECT_EQ(std::string(session.GetInputNameAllocated(0, allocator).get()), "x");
    EXPECT_EQ(std::string(session.GetOutputNameAllocated(0, allocator).get()), "y");

    std::vector<float> input{0.0F, 1.5F, -2.0F};
    const std::array<int64_t, 2> shape{1, 3};
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // The tensor is a view over input, not a copy, so the vector must stay alive and keep its size
    // until Run has returned.
    Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), shape.data(), shape.size());
    const char* inputNames[] = {"x"};
    const char* outputNames[] = {"y"};
    auto outputs = session.Run(Ort::RunOptions{nullptr}, inputNames, &tensor, 1, outputNames, 1);

    ASSERT_EQ(outputs.size(), 1U);
    const float* y = outputs[0].GetTensorData<float>();
    // The three results fit y = 2x + 1: 0 gives 1, 1.5 gives 4 and -2 gives -3.
    EXPECT_FLOAT_EQ(y[0], 1.0F);
    EXPECT_FLOAT_EQ(y[1], 4.0F);
    EXPECT_FLOAT_EQ(y[2], -3.0F);
    // With position 0, rfind can match only at the start, so this checks the prefix and leaves the
    // patch number free.
    EXPECT_EQ(std::string(Ort::GetVersionString()).rfind("1.29", 0), 0U);
}
