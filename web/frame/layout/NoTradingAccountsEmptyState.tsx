import type { CSSProperties } from 'react';
import { Link } from 'react-router';
import planet1 from './images/planet-01.svg';
import planet2 from './images/planet-02.svg';
import planet3 from './images/planet-03.svg';
import planet4 from './images/planet-04.svg';
import stars from './images/stars.svg';
import './layout.css';

interface FloatingPlanet {
  src: string;
  style: CSSProperties;
  size: number;
  periodS: number;
  delayS: number;
}

const planets: FloatingPlanet[] = [
  { src: planet1, style: { left: '20%', top: '50%' }, size: 80, periodS: 6, delayS: 0 },
  { src: planet2, style: { right: '15%', bottom: '20%' }, size: 120, periodS: 8, delayS: 1 },
  { src: planet3, style: { left: '5%', top: '15%' }, size: 60, periodS: 7, delayS: 2 },
  { src: planet4, style: { right: '8%', top: '25%' }, size: 50, periodS: 9, delayS: 1.5 },
];

/** Shown by the dashboard and the trade page in place of their content while no trading account exists. */
export function NoTradingAccountsEmptyState() {
  return (
    <div className="relative flex h-full min-h-[80vh] w-full flex-col items-center justify-center overflow-hidden">
      <div
        aria-hidden="true"
        className="absolute inset-0 opacity-40"
        style={{ backgroundImage: `url(${stars})`, backgroundRepeat: 'repeat', backgroundPosition: 'top left' }}
      />
      {planets.map((planet) => (
        <img
          key={planet.src}
          src={planet.src}
          alt="planet"
          className="absolute"
          style={{
            ...planet.style,
            width: planet.size,
            height: planet.size,
            animation: `float ${planet.periodS}s ease-in-out ${planet.delayS ? `${planet.delayS}s ` : ''}infinite`,
          }}
        />
      ))}
      <div
        className="pointer-events-none absolute left-0 right-0 whitespace-nowrap text-center"
        style={{
          top: '65%',
          fontSize: 80,
          fontWeight: 900,
          color: 'rgba(100, 100, 120, 0.15)',
          letterSpacing: '-0.05em',
          lineHeight: 1,
        }}
      >
        No Trading Accounts Found!
      </div>
      <div className="relative z-10 flex flex-col items-center">
        <img src={planet2} alt="planet" style={{ width: 280, height: 280, filter: 'brightness(0.8)' }} />
        <h2 className="font-bold text-[var(--color-text-primary)]" style={{ fontSize: '3rem' }}>
          Connect a Trading Account.
        </h2>
        <p className="text-[var(--color-text-secondary)]" style={{ fontSize: '1.25rem' }}>
          <Link to="/account" className="underline">
            Click here
          </Link>{' '}
          to connect a trading account and get started.
        </p>
      </div>
    </div>
  );
}
