#pragma once
// A stand-in for the video service's player interface, served by a test's FakeHttpServer as
// "/iframe_api": it maps the player's calls onto a <video> of "/clip.webm" from the same server and
// loads "/frame.html" in a frame of its own, as the real player does, so the player page, its
// messages and its clock run as they do for real.

#include <QByteArray>

namespace harmolade::test {

inline const QByteArray kFakeVideoInterface = R"JS(
(function () {
  var server = document.currentScript.src.replace(/\/iframe_api.*$/, "");
  function Player(id, options) {
    var self = this;
    var holder = document.getElementById(id);
    var frame = document.createElement("iframe");
    frame.src = server + "/frame.html";
    frame.style.display = "none";
    holder.appendChild(frame);
    var video = document.createElement("video");
    var query = "?v=" + encodeURIComponent(options.videoId) +
                "&origin=" + encodeURIComponent(options.playerVars.origin) +
                "&playsinline=" + options.playerVars.playsinline + "&rel=" + options.playerVars.rel;
    video.src = server + "/clip.webm" + query;
    video.muted = true;
    video.loop = true;
    video.style.width = options.width;
    video.style.height = options.height;
    holder.appendChild(video);
    this.video = video;
    var events = options.events;
    video.addEventListener("loadedmetadata", function () { events.onReady({ target: self }); });
    video.addEventListener("play", function () { events.onStateChange({ target: self, data: 1 }); });
    video.addEventListener("pause", function () { events.onStateChange({ target: self, data: 2 }); });
    video.addEventListener("ratechange", function () {
      events.onPlaybackRateChange({ target: self, data: video.playbackRate });
    });
  }
  Player.prototype.playVideo = function () { this.video.play(); };
  Player.prototype.pauseVideo = function () { this.video.pause(); };
  Player.prototype.seekTo = function (t) { this.video.currentTime = t; };
  Player.prototype.setPlaybackRate = function (r) { this.video.playbackRate = r; };
  Player.prototype.getCurrentTime = function () { return this.video.currentTime; };
  Player.prototype.getPlayerState = function () { return this.video.paused ? 2 : 1; };
  Player.prototype.getAvailablePlaybackRates = function () { return [0.5, 1, 1.5, 2]; };
  Player.prototype.getDuration = function () { return this.video.duration; };
  window.YT = { Player: Player };
  // Like the real interface: ready once the page has defined its handler.
  document.addEventListener("DOMContentLoaded", function () { window.onYouTubeIframeAPIReady(); });
})();
)JS";

}  // namespace harmolade::test
