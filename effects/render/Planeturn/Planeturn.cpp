// SPDX-License-Identifier: MIT
// Planeturn: the layer as a flat rectangle in space, turned about its centre lines, moved towards
// or away from the viewer and drawn in perspective, with an optional highlight or a wireframe.
#include "Planeturn_kernel.h"
#include "effect_frame.h"

namespace orv::planeturn {
namespace {

// Renders the layer as a turned plane in perspective by filling one PlaneRecord and handing it to
// a row kernel. Render copies the layer when the controls change nothing; otherwise it rotates the
// four corners, has SetupPlaneMapping derive the screen-to-layer map, then draws a wireframe,
// clears the frame or iterates the draft or best kernel over the rows. The corners stay centred
// until the mapping and the wireframe have used them and only then move to output pixels, so those
// steps must keep their order.
constexpr EffectInfo kInfo{
    .name = "Planeturn",
    .category = "Perspective",
    .ballName = "Planeturn",
    .matchName = "VORN Planeturn",
    .ballId = 4002,
    .major = 3,
    .minor = 7,
    .globalFlags = OutFlagBit6,
    .qzFL = 0,
};

enum Str { StrAbout, StrSwivel, StrTilt, StrDistance, StrSpecular, StrPreview, StrSpecularLabel, StrPreviewLabel };
const char* const kStrings[] = {
    "Planeturn, v%ld.%ld\r\rTransform the image in three dimensional space." ORVANE_ABOUT_BLANKS,
    "Swivel",
    "Tilt",
    "Distance to Image",
    "Specular Highlight",
    "Preview",
    "Show Specular Highlight",
    "Draw Preview Wireframe",
    ORVANE_STRINGS_END,
};

enum Param { ParamInput, ParamSwivel, ParamTilt, ParamDistance, ParamSpecular, ParamPreview };
constexpr ParamDef kParams[] = {
    AngleParam(StrSwivel, 0),
    AngleParam(StrTilt, 0),
    FixedSliderParam(StrDistance, -30000 << 16, 30000 << 16, 0, 100 << 16, 0, 1, 0),
    CheckboxParam(StrSpecular, 0, StrSpecularLabel),
    CheckboxParam(StrPreview, 0, StrPreviewLabel),
};

int32_t DefineParamsHandler(EffectInput* input, EffectReply* reply, ParamSlot**, PixelWorld*) {
  return DefineParams(input, reply, kParams);
}

int32_t Render(EffectInput* input, EffectReply*, ParamSlot** params, PixelWorld* output) {
  const UtilityTable& u = *input->utils;
  PixelWorld* layer = &params[ParamInput]->u.world;
  const double swivel = params[ParamSwivel]->u.angle.value / 65536.0 * kDegToRad;
  const double tilt = params[ParamTilt]->u.angle.value / 65536.0 * kDegToRad;
  const double distance = params[ParamDistance]->u.fixedSlider.value / 65536.0;
  const bool specular = params[ParamSpecular]->u.checkbox.value != 0;
  const bool preview = params[ParamPreview]->u.checkbox.value != 0;
  const bool best = input->quality == 1;
  // The wireframe is not drawn at best quality, and the highlight alone changes nothing in draft,
  // so a ticked box that the current quality ignores still allows the plain copy.
  if (swivel == 0 && tilt == 0 && distance == 0 && (best ? !specular : !preview))
    return u.copyWorld(input->effectRef, layer, output, nullptr, nullptr);
  if (output->width <= 0 || output->height <= 0) return ErrNone;  // nothing to draw into

  PlaneRecord r{};
  r.W = output->width, r.H = output->height;
  r.halfW = r.W * 0.5, r.halfH = r.H * 0.5;
  r.width = output->width, r.height = output->height;
  const double corners[4][2] = {{-r.halfW, -r.halfH}, {r.W - r.halfW, -r.halfH}, {r.W - r.halfW, r.H - r.halfH},
                                {-r.halfW, r.H - r.halfH}};
  const double D = std::max(r.W, r.H);
  // Distance is a percentage of D, the eye's distance from the centre. A 400 x 300 output at 100
  // gives an offset of 400 and a perspective divisor of 1 + 400 / 400 = 2, so an unturned layer
  // draws at half size; at -100 the divisor is 0 and the frame cannot be mapped.
  const double zOffset = D * distance * 0.01;
  r.eye[0] = r.halfW, r.eye[1] = r.halfH, r.eye[2] = -D;

  Matrix M1, M2, M;
  const double yAxis[3] = {0, 1, 0}, xAxis[3] = {1, 0, 0};
  AxisRotation(M1, yAxis, swivel, u.sqrt, u.sin, u.cos);
  AxisRotation(M2, xAxis, tilt, u.sqrt, u.sin, u.cos);
  // With row vectors the left factor acts first: a point is tilted about x, then swivelled about
  // y.
  MultiplyMatrix(M, M2, M1);
  for (int i = 0; i < 4; ++i) {
    double p[3] = {corners[i][0], corners[i][1], 0};
    TransformPoint(p, p, M);
    r.corners[i][0] = p[0], r.corners[i][1] = p[1], r.corners[i][2] = p[2] + zOffset, r.corners[i][3] = 1;
  }
  const double unitZ[3] = {0, 0, 1};
  TransformPoint(r.normal, unitZ, M);
  r.light[0] = r.light[1] = r.light[2] = -100;
  r.specular = specular ? 1 : 0;
  r.spec.world = layer;
  r.effectRef = input->effectRef;
  r.sqrt = u.sqrt;
  SetupPlaneMapping(r, D);

  // Tested before mappable because the wireframe needs no inverse map and leaves out just the
  // lines whose end points do not project.
  if (preview && input->quality == 0) return DrawWireframe(input, r, M, zOffset, D, *output);
  // Edge-on, at or behind the eye: no map from the screen back to the layer.
  if (!r.mappable) return u.fillWorld(input->effectRef, nullptr, nullptr, output);

  for (auto& c : r.corners) c[0] += r.halfW, c[1] += r.halfH;
  for (int i = 0; i < 3; ++i) {
    r.edge1[i] = r.corners[1][i] - r.corners[0][i];
    r.edge2[i] = r.corners[3][i] - r.corners[0][i];
  }
  // Unit length lets SpecularTerm walk the plane in layer pixels, as corner + x * edge1 + y *
  // edge2.
  Normalise(r.edge1, u.sqrt);
  Normalise(r.edge2, u.sqrt);
  r.sampler = best ? u.sampleArea : u.sample;
  // One column wide, because a single kernel call fills its whole row.
  const Rect16 area{0, 0, int16_t(output->height), 1};
  return u.iterate(input, 0, output->height, nullptr, &area, &r, best ? PlaneBestKernel : PlaneDraftKernel, output);
}

constexpr EffectModule kModule{
    .info = kInfo,
    .strings = kStrings,
    .handlers = {.defineParams = DefineParamsHandler, .render = Render},
};

}  // namespace
}  // namespace orv::planeturn

ORVANE_EFFECT(orv::planeturn::kModule)
