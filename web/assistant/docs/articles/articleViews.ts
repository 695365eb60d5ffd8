import type { ComponentType } from 'react';
import type { ArticleProps } from '../articleParts';
import type { DocumentationArticleId } from '../docTopics';
import { AccountArticle } from './AccountArticle';
import { FamaFrenchArticle } from './FamaFrenchArticle';
import { FundamentalsArticle } from './FundamentalsArticle';
import { IndicatorSeriesArticle } from './IndicatorSeriesArticle';
import { InputParametersArticle } from './InputParametersArticle';
import { LifecycleArticle } from './LifecycleArticle';
import { OhlcvArticle } from './OhlcvArticle';

/** The article view of each topic; every id of `documentationArticleIds` has one. */
export const docArticleViews: Record<DocumentationArticleId, ComponentType<ArticleProps>> = {
  fundamentals: FundamentalsArticle,
  'fama-french': FamaFrenchArticle,
  account: AccountArticle,
  lifecycle: LifecycleArticle,
  'input-parameters': InputParametersArticle,
  ohlcv: OhlcvArticle,
  'indicator-series': IndicatorSeriesArticle,
};
